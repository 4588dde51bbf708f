#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "job/file_selection.h"
#include "job/output_mode.h"

namespace morvick {

// One entry of a selector of the conversion dialog: its text and its item value.
struct SelectorEntry {
    std::string_view text;
    int32_t value;
};

// A selector's entries from one of the job's tables of offered choices, in its order: each
// choice's text, with its value() as the item value.
template <class Offered, size_t count>
constexpr std::array<SelectorEntry, count> selector_entries(
    const std::array<Offered, count>& offered) {
    std::array<SelectorEntry, count> entries{};
    for (size_t i = 0; i < count; ++i) entries[i] = {offered[i].text, offered[i].value()};
    return entries;
}

// The resolution and colour selector: the offered modes, each with its mode byte as the item
// value. Refused entries are listed too; the start refuses them.
inline constexpr auto kResolutionEntries = selector_entries(kOfferedModes);
inline constexpr int kInitialResolutionIndex = static_cast<int>(kInitialModeIndex);

// The archive selector: the offered file selections, each with its selection as the item
// value.
inline constexpr auto kFileEntries = selector_entries(kOfferedFileSelections);
inline constexpr int kInitialFileIndex = static_cast<int>(kInitialFileSelectionIndex);

}  // namespace morvick
