#include "job/progress_text.h"

#include <cstdio>

namespace morvick {

ProgressDisplay progress_display(int32_t per_mille) {
    // The bar drops the tenths; the text shows them as the one digit after the point.
    const int32_t whole = per_mille / 10;
    const int32_t tenth = per_mille % 10;
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d%%", whole, tenth);
    return {whole, text};
}

}  // namespace morvick
