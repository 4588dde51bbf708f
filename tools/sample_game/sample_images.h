#pragma once

#include <cstdint>
#include <string>

namespace morvick {

// Writes a synthetic "res.mip" made from the seed; false when the file cannot be written.
bool write_sample_images(const std::string& path, uint32_t seed);

}  // namespace morvick
