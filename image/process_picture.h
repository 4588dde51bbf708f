#pragma once

#include <cstdint>

#include "image/decode_png.h"

namespace morvick {

// Brings a decoded picture to the handheld's screen, in place in its buffers: shrinks the
// alpha plane (when the kind is not rgb) and the pixels to 2/5 (bit 7 of mode set) or 1/5,
// exchanges red and blue, and reduces the colours to the depth in bits 4..6 of mode, with the
// alpha threshold on when the kind is not rgb. Afterwards width is the row width of the
// reduced picture (bytes for grey4 and indexed8, pixels for rgb565) and height its row count.
void process_picture(DecodedImage& image, uint8_t mode);

}  // namespace morvick
