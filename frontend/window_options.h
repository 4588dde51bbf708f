#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frontend/option_table.h"

namespace morvick {

// What the window program's arguments ask for. The window takes no settings from them: every
// start begins from the dialog's defaults, and any other argument is ignored.
enum class WindowStart {
    open_window,
    help,     // print the help and exit
    version,  // print the version and exit
};

// What the window program prints, as its one line, when it finds no display to open on.
inline constexpr std::string_view kNoDisplayText =
    "morvick: no display could be opened; morvick-cli converts without one (morvick-cli --help)";

// The window program and its two options; version is the text --version shows.
ProgramDoc window_program_doc(std::string version);

// --help or --version (-h, -V) among the arguments after the program's name, the first one
// found deciding; otherwise the window opens.
WindowStart window_start(const std::vector<std::string>& args);

}  // namespace morvick
