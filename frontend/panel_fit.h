#pragma once

#include <span>
#include <string>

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

}  // namespace morvick
