#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/split_path.h"

namespace morvick {

// Where the README installed with a program lies, in the order it is looked for, given the
// program's own file: beside the program (the Windows zip's README.txt, or a README.md), then
// in the documentation folder that a package installs beside the program's folder,
// share/doc/morvick/ next to bin/. A program in a root folder has only the first two, a path
// without a folder none.
std::vector<std::string> installed_readme_candidates(std::string_view program_path,
                                                     const PathRules& rules);

// What the HomePage menu command opens.
struct HomePageTarget {
    bool is_local_file;    // the README, opened with the desktop's default viewer
    std::string location;  // that file, or the home page address for the shell
};

// The home page address when the build was given one; otherwise the first installed README
// that exists. Nothing when there is neither.
std::optional<HomePageTarget> home_page_target(
    std::string_view address, std::string_view program_path, const PathRules& rules,
    const std::function<bool(const std::string& path)>& file_exists);

}  // namespace morvick
