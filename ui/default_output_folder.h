#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "frontend/split_path.h"

namespace morvick {

// The output folder a run starts with: the folder of the program's own file, with its trailing
// separator; the home folder instead when the program's folder cannot be written, or is one of
// the system's program folders (/usr/bin/ and the like), which are never offered for output.
std::string default_output_folder(std::string_view program_path, std::string_view home_folder,
                                  const PathRules& rules,
                                  const std::function<bool(const std::string&)>& is_writable);

// Whether this process may create files in the folder.
bool folder_is_writable(const std::string& folder);

}  // namespace morvick
