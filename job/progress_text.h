#pragma once

#include <cstdint>
#include <string>

namespace morvick {

// What set_progress shows: the bar position on its range 0..100 and the percent text.
struct ProgressDisplay {
    int32_t bar_position;
    std::string percent_text;  // "%d.%d%%" of per_mille / 10 and per_mille % 10
};

ProgressDisplay progress_display(int32_t per_mille);

}  // namespace morvick
