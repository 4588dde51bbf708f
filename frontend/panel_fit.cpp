/*
 * Works out, from measured text widths, how a panel's progress row and its two selectors must
 * grow, purely by arithmetic on rectangles. The width from fit_selector_width is meant for the
 * rows given to selector_seams, which returns cuts, and open_seam applies one cut to one
 * rectangle. The cuts must be opened in the order returned, since the last one's position counts
 * on the one before it.
 */
#include "frontend/panel_fit.h"

#include <algorithm>

#include "job/progress_text.h"

namespace morvick {

std::string widest_percent_text() {
    constexpr int32_t kAllDone = 1000;  // per mille
    return progress_display(kAllDone).percent_text;
}

ProgressRow fit_percent_text(const ProgressRow& row, int widest_text_width) {
    constexpr int kInkMargin = 2;
    ProgressRow fitted = row;
    // Never wider than the row: the text does not start left of the bar.
    const int width = std::min(std::max(row.percent_text.width, widest_text_width + kInkMargin),
                               row.percent_text.right() - row.bar.x);
    // With the bar at x 5, the text at x 200, 18 wide, and a widest text of 24, the text becomes
    // 26 wide at x 192 and the bar 187 wide.
    fitted.percent_text.x = row.percent_text.right() - width;
    fitted.percent_text.width = width;
    fitted.bar.width = std::max(0, fitted.percent_text.x - row.bar.x);
    return fitted;
}

int fit_selector_width(std::span<const int> layout_widths, int box_parts_width,
                       std::span<const int> entry_widths) {
    int width = 0;
    for (int layout : layout_widths) width = std::max(width, layout);
    for (int entry : entry_widths) width = std::max(width, entry + box_parts_width);
    return width;
}

PixelRect open_seam(const PixelRect& rect, const LayoutSeam& seam) {
    const bool vertical = seam.line == LayoutSeam::Line::vertical;
    const int start = vertical ? rect.x : rect.y;
    const int end = start + (vertical ? rect.width : rect.height);
    PixelRect opened = rect;
    int& position = vertical ? opened.x : opened.y;
    int& extent = vertical ? opened.width : opened.height;
    // A rectangle starting on the seam moves; one ending exactly on it stays as it is, because its
    // end is the first pixel past it.
    if (start >= seam.at) {
        position += seam.by;
    } else if (end > seam.at) {
        extent += seam.by;
    }
    return opened;
}

std::vector<LayoutSeam> selector_seams(const SelectorRows& rows, int margin_x, int margin_y) {
    using Line = LayoutSeam::Line;
    std::vector<LayoutSeam> seams;
    const int right = std::max(rows.upper.right(), rows.lower.right());
    const int wider = right + margin_x - rows.group.right();
    if (wider > 0) seams.push_back({Line::vertical, rows.layout_right, wider});
    const int apart = std::max(0, rows.upper.y + rows.upper.height + margin_y - rows.lower.y);
    if (apart > 0) seams.push_back({Line::horizontal, rows.lower.y, apart});
    // The group box grew with the rows' seam; this one lies just inside its bottom edge, so
    // that the box grows and what lies below it moves down.
    const int group_bottom = rows.group.y + rows.group.height;
    // Measured before any seam is opened, which still holds afterwards: the seam between the rows
    // shifts the lower row and the box's bottom alike.
    const int deeper = rows.lower.y + rows.lower.height + margin_y - group_bottom;
    if (deeper > 0) seams.push_back({Line::horizontal, group_bottom + apart - 1, deeper});
    return seams;
}

}  // namespace morvick
