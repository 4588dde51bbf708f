/*
 * Works on path text alone: one helper ends a folder with a separator, the other offers candidate
 * folders to the caller's test in order.
 */
#include "platform/default_folders.h"

#include "platform/file_access.h"

namespace morvick {

std::string with_trailing_separator(std::string_view folder) {
    std::string result(folder);
    const bool ends_with_separator =
        !result.empty() && (result.back() == '/' || result.back() == '\\');
    // Either slash counts on both systems; an empty folder becomes the separator alone.
    if (!ends_with_separator) result += kPathSeparator;
    return result;
}

std::string installed_game_folder(std::span<const std::string> program_files_folders,
                                  const std::function<bool(const std::string&)>& holds_scenario,
                                  std::string_view fallback) {
    for (const std::string& program_files : program_files_folders) {
        // Calling back() below needs at least one character.
        if (program_files.empty()) continue;
        // Program-files folders are Windows paths, so the separator is a backslash anywhere.
        std::string folder = program_files;
        if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
        folder += kGameFolderUnderProgramFiles;
        if (holds_scenario(folder)) return folder;
    }
    // The fallback is returned as given, without being tested.
    return std::string(fallback);
}

}  // namespace morvick
