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

// The resolution and colour selector, in display order: the offered modes of the job, each
// with its mode byte as the item value. Refused entries are listed too; the start refuses them.
inline constexpr std::array<SelectorEntry, kOfferedModes.size()> kResolutionEntries = [] {
    std::array<SelectorEntry, kOfferedModes.size()> entries{};
    for (size_t i = 0; i < kOfferedModes.size(); ++i) {
        entries[i] = {kOfferedModes[i].text, kOfferedModes[i].value()};
    }
    return entries;
}();
inline constexpr int kInitialResolutionIndex = static_cast<int>(kInitialModeIndex);

// The archive selector, in display order: the offered file selections of the job, each with
// its selection as the item value.
inline constexpr std::array<SelectorEntry, kOfferedFileSelections.size()> kFileEntries = [] {
    std::array<SelectorEntry, kOfferedFileSelections.size()> entries{};
    for (size_t i = 0; i < kOfferedFileSelections.size(); ++i) {
        entries[i] = {kOfferedFileSelections[i].text, kOfferedFileSelections[i].value()};
    }
    return entries;
}();
inline constexpr int kInitialFileIndex = static_cast<int>(kInitialFileSelectionIndex);

}  // namespace morvick
