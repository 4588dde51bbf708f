#pragma once

#include <cstdint>
#include <string>

namespace morvick {

// Writes a synthetic "sc.mip" made from the seed; false when the file cannot be written.
bool write_sample_scenario(const std::string& path, uint32_t seed);

}  // namespace morvick
