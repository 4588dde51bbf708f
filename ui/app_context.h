#pragma once

#include <string>

#include "ui/cpu_features.h"

namespace morvick {

// What start-up learns once and the windows read afterwards.
struct AppContext {
    std::string program_path;  // the program's own file, UTF-8
    std::string home_folder;   // where the output goes when the program's folder is read-only
    CpuFeatures cpu;           // shown in the About box only
};

// The context of this process: its own file, the user's home folder and the processor probe.
AppContext make_app_context();

}  // namespace morvick
