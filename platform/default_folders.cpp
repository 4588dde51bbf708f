#include "platform/default_folders.h"

#include <cstdlib>

#include "platform/file_access.h"

namespace morvick {

std::string default_game_folder() {
#ifdef _WIN32
    // The program-files folder is not asked of the system: the installer's fixed path.
    return std::string("C:\\Program Files") + "\\hasuro\\MOORWREN VASTELIN\\";
#else
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.wine/drive_c/Program Files/hasuro/MOORWREN VASTELIN/";
#endif
}

std::string with_trailing_separator(std::string_view folder) {
    std::string result(folder);
    const bool ends_with_separator =
        !result.empty() && (result.back() == '/' || result.back() == '\\');
    if (!ends_with_separator) result += kPathSeparator;
    return result;
}

}  // namespace morvick
