#pragma once

#include <cstdint>

#include "image/codec/record_format.h"

namespace morvick {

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
