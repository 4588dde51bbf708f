#pragma once

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace morvick {

inline constexpr const char* kGameFileName = "sc.mip";

// The two choosers of the conversion dialog. Each returns the path the user chose, or nothing
// after a cancel. Paths are UTF-8.
struct FolderChoosers {
    // An existing file named like the scenario archive, starting at initial_file.
    std::function<std::optional<std::string>(QWidget* owner, const std::string& initial_file)>
        open_game_file;
    // A folder, starting at initial_folder; the result has no trailing separator unless it is
    // the root.
    std::function<std::optional<std::string>(QWidget* owner, const std::string& initial_folder)>
        choose_folder;
};

// The desktop's open-file dialog and folder chooser.
FolderChoosers system_folder_choosers();

}  // namespace morvick
