#pragma once

// The image record format: the fields of the mode byte that opens every record.

#include <cstdint>

namespace morvick {

// The mode byte (OutputMode): bit 7 the high-resolution screen, bits 4..6 the colour depth,
// bits 0..3 the compression type.
inline constexpr uint8_t kModeHighResolution = 0x80;
inline constexpr int kModeDepthShift = 4;
inline constexpr uint8_t kModeDepthBits = 0x07;
inline constexpr uint8_t kModeTypeBits = 0x0F;

// Colour depths of the handheld's screen, the field in bits 4..6 of the mode byte.
enum ColourDepth : int {
    kGrey4 = 0,     // 4-bit grey, two pixels per byte, 0 white to 15 black
    kIndexed8 = 1,  // index into the 216-colour cube, 0 white to 215 black
    kRgb565 = 2,    // 16-bit colour, high byte first
};

inline int colour_depth_of(uint8_t mode) {
    return (mode >> kModeDepthShift) & kModeDepthBits;
}
inline int compression_type_of(uint8_t mode) {
    return mode & kModeTypeBits;
}
inline bool is_high_resolution(uint8_t mode) {
    return (mode & kModeHighResolution) != 0;
}

}  // namespace morvick
