/*
 * Builds the folder's path from HOME, unchecked; without HOME it starts at "/.wine".
 */
#include <cstdlib>

#include "platform/default_folders.h"

namespace morvick {

std::string default_game_folder() {
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.wine/drive_c/Program Files/hasuro/MOORWREN VASTELIN/";
}

}  // namespace morvick
