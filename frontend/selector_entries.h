#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace morvick {

// One entry of a selector of the conversion dialog: its text and its item value.
struct SelectorEntry {
    std::string_view text;
    int32_t value;
};

// The resolution and colour selector, in display order. 160 and 192 are refused at start.
inline constexpr std::array<SelectorEntry, 7> kResolutionEntries{{
    {"160x160 , 4bpp(monochrome)", 0},
    {"160x160 , 8bpp(color)", 16},
    {"160x160 , 16bpp(color)", 32},
    {"320x320 , 4bpp(monochrome)", 128},
    {"320x320 , 8bpp(color)", 144},
    {"320x320 , 16bpp(color)", 160},
    {"240x320 , 4bpp(monochrome)", 192},
}};
inline constexpr int kInitialResolutionIndex = 1;

// The archive selector, in display order.
inline constexpr std::array<SelectorEntry, 3> kFileEntries{{
    {"全て", 0},
    {"シナリオファイルのみ", 1},
    {"画像ファイルのみ", 2},
}};
inline constexpr int kInitialFileIndex = 0;

}  // namespace morvick
