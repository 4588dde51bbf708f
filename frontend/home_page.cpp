#include "frontend/home_page.h"

namespace morvick {

std::vector<std::string> installed_readme_candidates(std::string_view program_path,
                                                     const PathRules& rules) {
    const std::string separator(1, rules.separators.front());
    const std::string folder = folder_of(program_path, rules);
    // A path without a folder would name files of the current folder instead.
    if (folder.empty()) return {};
    std::vector<std::string> candidates{folder + "README.txt", folder + "README.md"};
    // The folder above: the program's folder without its closing separator, split again.
    const PathParts above =
        split_path(std::string_view(folder).substr(0, folder.size() - 1), rules);
    if (!above.directory.empty()) {
        candidates.push_back(join_folder(above, rules) + "share" + separator + "doc" + separator +
                             "morvick" + separator + "README.md");
    }
    return candidates;
}

std::optional<HomePageTarget> home_page_target(
    std::string_view address, std::string_view program_path, const PathRules& rules,
    const std::function<bool(const std::string& path)>& file_exists) {
    if (!address.empty()) return HomePageTarget{false, std::string(address)};
    for (std::string& candidate : installed_readme_candidates(program_path, rules)) {
        if (file_exists(candidate)) return HomePageTarget{true, std::move(candidate)};
    }
    return std::nullopt;
}

}  // namespace morvick
