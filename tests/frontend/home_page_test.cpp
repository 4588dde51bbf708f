// What the HomePage command opens: the build's address, or the README installed with the
// program, found from the program's own file.
#include "frontend/home_page.h"

#include <gtest/gtest.h>

#include <set>

namespace morvick {
namespace {

// Candidates are listed in the order they are tried: README.txt and README.md in the program's own
// folder, then README.md under share/doc/morvick in that folder's parent. For /usr/bin/morvick the
// parent is /usr. A program directly in a root has no parent folder to look in, so only two
// candidates remain, and a bare program name gives none.
TEST(HomePage, InstalledReadmeCandidates) {
    struct Case {
        const char* name;
        // The rules are passed in, so Windows paths are checked on any platform.
        PathRules rules;
        std::string program;
        std::vector<std::string> candidates;
    };
    const std::vector<Case> cases{
        {"package",
         posix_path_rules(),
         "/usr/bin/morvick",
         {"/usr/bin/README.txt", "/usr/bin/README.md", "/usr/share/doc/morvick/README.md"}},
        {"build tree",
         posix_path_rules(),
         "/src/build/bin/morvick",
         {"/src/build/bin/README.txt", "/src/build/bin/README.md",
          "/src/build/share/doc/morvick/README.md"}},
        {"posix root", posix_path_rules(), "/morvick", {"/README.txt", "/README.md"}},
        {"unzipped",
         windows_unicode_path_rules(),
         "C:\\Tools\\表示\\morvick.exe",
         {"C:\\Tools\\表示\\README.txt", "C:\\Tools\\表示\\README.md",
          "C:\\Tools\\share\\doc\\morvick\\README.md"}},
        {"drive root",
         windows_unicode_path_rules(),
         "D:\\morvick.exe",
         {"D:\\README.txt", "D:\\README.md"}},
        {"no folder", posix_path_rules(), "morvick", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(installed_readme_candidates(c.program, c.rules), c.candidates) << c.name;
    }
}

TEST(HomePage, AddressFirstThenTheFirstReadmeThatExists) {
    std::set<std::string> files;
    // Captures files by reference, so each new assignment to the set below changes what exists
    // without touching the disk.
    const auto exists = [&files](const std::string& path) { return files.count(path) > 0; };
    const PathRules rules = posix_path_rules();

    files = {"/usr/bin/README.md", "/usr/share/doc/morvick/README.md"};
    // The address wins although two README files exist in the set.
    const auto address =
        home_page_target("https://example.org/", "/usr/bin/morvick", rules, exists);
    ASSERT_TRUE(address);
    EXPECT_FALSE(address->is_local_file);
    EXPECT_EQ(address->location, "https://example.org/");

    // README.txt beside the program is tried first but is not in the set, so README.md beside it
    // is taken ahead of the copy under share.
    const auto beside = home_page_target("", "/usr/bin/morvick", rules, exists);
    ASSERT_TRUE(beside);
    EXPECT_TRUE(beside->is_local_file);
    EXPECT_EQ(beside->location, "/usr/bin/README.md");

    files = {"/usr/share/doc/morvick/README.md"};
    const auto package = home_page_target("", "/usr/bin/morvick", rules, exists);
    ASSERT_TRUE(package);
    EXPECT_EQ(package->location, "/usr/share/doc/morvick/README.md");

    // With no file left to find, the result is empty and not a path that does not exist.
    files.clear();
    EXPECT_FALSE(home_page_target("", "/usr/bin/morvick", rules, exists));
}

}  // namespace
}  // namespace morvick
