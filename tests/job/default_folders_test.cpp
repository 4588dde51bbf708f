/*
 * Checks how the game's folder is picked from a list of program folders, and how a path gets its
 * closing separator. The lookup asks a callback whether a candidate holds the game, so the cases
 * stand in for the disk and need no real folders.
 */
#include "platform/default_folders.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace morvick {
namespace {

constexpr std::string_view kFixed = "C:\\Program Files\\hasuro\\MOORWREN VASTELIN\\";

// The game installed by a 32-bit installer on 64-bit Windows lies under the second folder.
TEST(DefaultFolders, GameFolderIsTheFirstProgramFilesFolderThatHoldsTheGame) {
    struct Case {
        std::vector<std::string> program_files;
        std::set<std::string> holding;
        std::string expected;
    };
    const std::string native = "C:\\Program Files\\hasuro\\MOORWREN VASTELIN\\";
    const std::string x86 = "C:\\Program Files (x86)\\hasuro\\MOORWREN VASTELIN\\";
    // List order decides when both folders hold the game. "D:\\Apps\\" already ends in a
    // separator, so its candidate must not get a second one. The pair of empty names must be
    // skipped: joined as they are, they would give the relative path that this case marks as
    // holding the game.
    const std::vector<Case> cases{
        {{"C:\\Program Files", "C:\\Program Files (x86)"}, {x86}, x86},
        {{"C:\\Program Files", "C:\\Program Files (x86)"}, {native, x86}, native},
        {{"D:\\Apps\\", "C:\\Program Files (x86)"},
         {"D:\\Apps\\hasuro\\MOORWREN VASTELIN\\"},
         "D:\\Apps\\hasuro\\MOORWREN VASTELIN\\"},
        {{"C:\\Program Files", "C:\\Program Files (x86)"}, {}, std::string(kFixed)},
        {{"", ""}, {"hasuro\\MOORWREN VASTELIN\\"}, std::string(kFixed)},
        {{}, {}, std::string(kFixed)},
    };
    for (const Case& c : cases) {
        std::vector<std::string> asked;
        const std::string folder = installed_game_folder(
            c.program_files,
            [&](const std::string& candidate) {
                asked.push_back(candidate);
                return c.holding.count(candidate) != 0;
            },
            kFixed);
        EXPECT_EQ(folder, c.expected);
        for (const std::string& candidate : asked) EXPECT_FALSE(candidate.empty());
    }
}

TEST(DefaultFolders, TrailingSeparatorIsAddedOnce) {
    EXPECT_EQ(with_trailing_separator("D:\\out\\"), "D:\\out\\");
    EXPECT_EQ(with_trailing_separator("/tmp/out/"), "/tmp/out/");
    // Only the length is checked, so either platform's separator passes: 3 characters and 1 make
    // 4.
    EXPECT_EQ(with_trailing_separator("out").size(), 4u);
}

}  // namespace
}  // namespace morvick
