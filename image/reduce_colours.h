#pragma once

#include <cstdint>

namespace morvick {

// Colour depths of the handheld's screen, the field in bits 4..6 of the output mode.
enum ColourDepth : int {
    kGrey4 = 0,     // 4-bit grey, two pixels per byte, 0 white to 15 black
    kIndexed8 = 1,  // index into the 216-colour cube, 0 white to 215 black
    kRgb565 = 2,    // 16-bit colour, high byte first
};

// Pixels with an alpha byte below this are transparent when the picture has an alpha plane.
inline constexpr int kAlphaThreshold = 248;

// Turns height rows of width pixels of three bytes (blue, green, red) into the screen format
// of depth, in place from the first byte, rows without gaps. grey4 and indexed8 are dithered
// with a 2 x 2 ordered pattern, rgb565 is rounded. With use_alpha, pixels whose alpha byte is
// below kAlphaThreshold become 0 and opaque pixels never do. Returns the row width: bytes for
// grey4 ((width + 1) / 2) and indexed8 (width), pixels for rgb565 (width); 0 for another
// depth, leaving the pixels as they are.
int32_t reduce_colours(uint8_t* pixels, const uint8_t* alpha, int32_t width, int32_t height,
                       int depth, bool use_alpha);

}  // namespace morvick
