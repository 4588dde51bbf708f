#pragma once

#include <cstdint>

namespace morvick {

// Numbers stored big-endian, the most significant byte first, as the chunks of a PNG stream
// and the fields of a Palm database hold them.

constexpr uint32_t read_be32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

constexpr void write_be32(uint8_t* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

}  // namespace morvick
