#include "ui/default_output_folder.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "frontend/split_path.h"
#include "platform/default_folders.h"

namespace morvick {

namespace {

// The folders a system keeps its installed programs in: a user who may write there (root, or
// an administrator) still wants the databases elsewhere.
constexpr std::string_view kSystemProgramFolders[] = {
    "/usr/bin/",   "/bin/",           "/usr/sbin/",       "/sbin/",
    "/usr/games/", "/usr/local/bin/", "/usr/local/sbin/", "/usr/local/games/",
};

bool is_system_program_folder(std::string_view folder) {
    for (const std::string_view system : kSystemProgramFolders) {
        if (folder == system) return true;
    }
    return false;
}

}  // namespace

std::string default_output_folder(std::string_view program_path, std::string_view home_folder,
                                  const PathRules& rules,
                                  const std::function<bool(const std::string&)>& is_writable) {
    const std::string program_folder = folder_of(program_path, rules);
    if (!program_folder.empty() && !is_system_program_folder(program_folder) &&
        is_writable(program_folder))
        return program_folder;
    return with_trailing_separator(home_folder);
}

bool folder_is_writable(const std::string& folder) {
#ifdef _WIN32
    return ::_access(folder.c_str(), 2) == 0;
#else
    // Creating an entry in a directory needs search permission as well as write permission, hence
    // X_OK.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
#endif
}

}  // namespace morvick
