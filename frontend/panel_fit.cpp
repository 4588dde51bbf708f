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

}  // namespace morvick
