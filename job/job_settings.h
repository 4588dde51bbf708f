#pragma once

#include <cstdint>
#include <string>

#include "job/file_selection.h"
#include "job/output_mode.h"

namespace morvick {

// The settings of a run. Written only while no job runs, read by the worker.
struct JobSettings {
    // Ends with a path separator; archives are opened as game_folder + file name.
    std::string game_folder;
    // Outputs are output_folder, the platform separator, then the file name.
    std::string output_folder;
    // The screen format of the resolution selector (or --mode).
    OutputMode output_mode;
    // The archives of the file selector (or --files).
    FileSelection file_selection = kAllArchives;
    // Worker threads of the image conversion; 0 means one for each processor the process may
    // use.
    int32_t threads = 0;
};

}  // namespace morvick
