#pragma once

// Which archives a run converts, and the one table of the choices the front ends offer: the
// windows' file selector, the page's, and the command line's --files with its help, manual
// page and completions are all made from kOfferedFileSelections.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvick {

// The archives of a run. The worker runs no conversion for a value outside these three.
enum FileSelection : int32_t {
    kAllArchives = 0,  // scenario, then images
    kScenarioOnly = 1,
    kImagesOnly = 2,
};

// One choice a selector offers: the selection (its item value), the window's text for it, the
// command line's word for it and what that word means in the command line's help.
struct OfferedFileSelection {
    FileSelection selection;
    std::string_view text;
    std::string_view word;
    std::string_view help;

    constexpr int32_t value() const { return selection; }
};

// The choices in display order.
inline constexpr std::array<OfferedFileSelection, 3> kOfferedFileSelections{{
    {kAllArchives, "全て", "all", "scenario, then images"},
    {kScenarioOnly, "シナリオファイルのみ", "scenario", "the scenario only"},
    {kImagesOnly, "画像ファイルのみ", "images", "the images only"},
}};
// The choice a selector shows first and the command line takes when --files is not given.
inline constexpr size_t kInitialFileSelectionIndex = 0;
inline constexpr FileSelection kDefaultFileSelection =
    kOfferedFileSelections[kInitialFileSelectionIndex].selection;

// The selection of a selector's item value; a value no choice has is kept as it is.
constexpr FileSelection file_selection_of_value(int32_t value) {
    return static_cast<FileSelection>(value);
}

// No two choices share a value or a word.
constexpr bool offered_file_selections_are_distinct() {
    for (size_t i = 0; i < kOfferedFileSelections.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (kOfferedFileSelections[j].value() == kOfferedFileSelections[i].value())
                return false;
            if (kOfferedFileSelections[j].word == kOfferedFileSelections[i].word) return false;
        }
    }
    return true;
}
static_assert(offered_file_selections_are_distinct());

}  // namespace morvick
