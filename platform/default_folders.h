#pragma once

#include <string>
#include <string_view>

namespace morvick {

// The game's installation folder as the installer leaves it, with its trailing separator:
// the fixed Windows path, or the same folder inside the default Wine prefix elsewhere.
std::string default_game_folder();

// The folder with a path separator at its end (unchanged when it already has one).
std::string with_trailing_separator(std::string_view folder);

}  // namespace morvick
