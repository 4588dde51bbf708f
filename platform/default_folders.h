#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace morvick {

// Where the installer puts the game inside a program-files folder, with its trailing separator.
inline constexpr std::string_view kGameFolderUnderProgramFiles = "hasuro\\MOORWREN VASTELIN\\";

// The game's installation folder as the installer leaves it, with its trailing separator:
// on Windows the first program-files folder whose game folder holds the scenario archive,
// else the installer's fixed path; elsewhere the same folder inside the default Wine prefix.
std::string default_game_folder();

// The folder with a path separator at its end (unchanged when it already has one).
std::string with_trailing_separator(std::string_view folder);

// The game folder inside the first of the program-files folders (empty ones skipped) for
// which holds_scenario is true, else fallback.
std::string installed_game_folder(std::span<const std::string> program_files_folders,
                                  const std::function<bool(const std::string&)>& holds_scenario,
                                  std::string_view fallback);

}  // namespace morvick
