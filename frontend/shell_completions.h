#pragma once

#include <string>

#include "frontend/option_table.h"

namespace morvick {

// Completion scripts of a program with commands: its commands, each command's options, the
// values of an option that has a list of them, folders for a folder and files for the file
// arguments.
std::string bash_completion(const ProgramDoc& program);
std::string zsh_completion(const ProgramDoc& program);
std::string fish_completion(const ProgramDoc& program);

}  // namespace morvick
