#pragma once

#include <string>

#include "frontend/cpu_features.h"
#include "frontend/split_path.h"

namespace morvick {

// The rules for paths as the toolkit hands them over: those of the system the program was built
// for, with the text in UTF-8 on every system.
PathRules toolkit_path_rules();

// What start-up learns once and the windows read afterwards.
struct AppContext {
    std::string program_path;  // the program's own file, UTF-8
    std::string home_folder;   // where the output goes when the program's folder is read-only
    CpuFeatures cpu;           // shown in the About box only
    // What the HomePage command opens; empty for the README installed with the program.
    std::string home_page_address;
    PathRules path_rules = toolkit_path_rules();  // how the folders are split and joined
};

// The context of this process: its own file, the user's home folder, the processor probe and
// the home page address the build was given.
AppContext make_app_context();

}  // namespace morvick
