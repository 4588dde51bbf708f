// The game's folder on Windows. A 32-bit installer on 64-bit Windows puts the game under the
// 32-bit program-files folder, where the installer's fixed path does not point; so both
// program-files folders are asked of the system and the first that holds the scenario
// archive is taken, else the fixed path.
#include <windows.h>
// (kept apart: the shell headers build on the types of windows.h)
#include <knownfolders.h>
#include <shlobj.h>

#include <array>

#include "platform/default_folders.h"
#include "platform/wide_text_win32.h"

namespace morvick {

namespace {

std::string known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::string folder;
    if (SHGetKnownFolderPath(id, 0, nullptr, &path) == S_OK && path) folder = utf8_from_wide(path);
    CoTaskMemFree(path);
    return folder;
}

bool holds_scenario(const std::string& folder) {
    const DWORD attributes = GetFileAttributesW(wide_from_utf8(folder + "sc.mip").c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::string default_game_folder() {
    const std::array<std::string, 2> program_files{known_folder(FOLDERID_ProgramFiles),
                                                   known_folder(FOLDERID_ProgramFilesX86)};
    std::string fixed_path = "C:\\Program Files\\";
    fixed_path += kGameFolderUnderProgramFiles;
    return installed_game_folder(program_files, holds_scenario, fixed_path);
}

}  // namespace morvick
