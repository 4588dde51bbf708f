#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morvick {

// A synthetic scenario archive: the stored (complemented) bytes and the start of each
// piece, ended by -1.
struct SampleScenario {
    std::vector<uint8_t> bytes;
    std::vector<int32_t> segment_table;
};

// Builds the archive from the seed. With text_scale 1 its 26 pieces sit exactly at the
// offsets of the game's table; a larger scale repeats that layout text_scale times, each
// copy with its own vocabulary, so the distinct texts grow with the scale.
SampleScenario build_sample_scenario(uint32_t seed, int text_scale);

// The segment table of the sample of a scale, the same for every seed.
std::vector<int32_t> sample_segment_table(int text_scale);

// Writes a synthetic "sc.mip" made from the seed; false when the file cannot be written.
bool write_sample_scenario(const std::string& path, uint32_t seed);

}  // namespace morvick
