#pragma once

#include <cstdint>
#include <string>

namespace morvick {

// Archive selection of a run: which archives the worker converts.
enum FileSelection : int32_t {
    kAllArchives = 0,  // scenario, then images
    kScenarioOnly = 1,
    kImagesOnly = 2,
};

// The settings of a run. Written only while no job runs, read by the worker.
struct JobSettings {
    // Ends with a path separator; archives are opened as game_folder + file name.
    std::string game_folder;
    // Outputs are output_folder, the platform separator, then the file name.
    std::string output_folder;
    // Item value of the resolution selector; its low byte is the OutputMode.
    int32_t output_mode = 0;
    int32_t file_selection = 0;
    // Worker threads of the image conversion; 0 means one per core.
    int32_t threads = 0;
};

// OutputMode bits: bit 7 high resolution, bits 4..6 colour depth, bits 0..3 compression type.
inline constexpr uint8_t kModeHighResolution = 0x80;
inline int colour_depth_of(uint8_t mode) {
    return (mode >> 4) & 7;
}
inline int compression_type_of(uint8_t mode) {
    return mode & 0x0F;
}

}  // namespace morvick
