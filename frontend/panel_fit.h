#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace morvick {

// A rectangle in pixels of a window's client area.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int right() const { return x + width; }  // the first column past the rectangle
    bool operator==(const PixelRect&) const = default;
};

// The widest text the percent display shows: that of a finished run.
std::string widest_percent_text();

// The progress bar and the percent text beside it.
struct ProgressRow {
    PixelRect bar;
    PixelRect percent_text;
    bool operator==(const ProgressRow&) const = default;
};

// The layout's width for the percent text was measured for a narrower face: in a wider one
// "100.0%" would lose its first digits. The text keeps its right edge and is made as wide as
// the widest text needs, when that is more than it has; the bar ends where the text begins.
// widest_text_width is the widest text's advance in the dialog's font; two pixels beside it
// leave room for the ink of its first and last characters.
ProgressRow fit_percent_text(const ProgressRow& row, int widest_text_width);

// The layout's width for the selectors was measured for a narrower face too: in a wider one
// the closed box would cut the ends of the monochrome entries. Both selectors keep their left
// edges and take one width: the widest of their layout widths, or more, until the widest
// entry of either fits beside the box's own parts (its frame, margins and drop-down button),
// whose width the window knows. entry_widths are the entries' widths in the dialog's font.
int fit_selector_width(std::span<const int> layout_widths, int box_parts_width,
                       std::span<const int> entry_widths);

// A cut through the layout that opens it by some pixels: along a vertical line (x = at),
// what lies wholly at or right of it moves right and what crosses it grows wider; along a
// horizontal line (y = at), the same downwards.
struct LayoutSeam {
    enum class Line : uint8_t { vertical, horizontal };
    Line line = Line::vertical;
    int at = 0;
    int by = 0;
    bool operator==(const LayoutSeam&) const = default;
};

PixelRect open_seam(const PixelRect& rect, const LayoutSeam& seam);

// The two selectors, each at its layout place with the width they take and the height the
// style gives a closed box, in the group box that frames them.
struct SelectorRows {
    PixelRect group;
    PixelRect upper;
    PixelRect lower;
    int layout_right = 0;  // the selectors' right edge in the layout
};

// The seams that make room for the selectors when they need more than the layout gives, in
// the order they are opened: right of the selectors' layout edge until they end margin_x
// inside the group box; above the lower row until the rows are margin_y apart; at the group
// box's bottom until the lower row ends margin_y inside it. None when they fit, so a style
// whose boxes fit keeps the layout. The panel grows by the seams; it never cuts a selector.
std::vector<LayoutSeam> selector_seams(const SelectorRows& rows, int margin_x, int margin_y);

}  // namespace morvick
