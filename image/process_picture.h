#pragma once

#include <cstdint>

#include "image/codec/compress_image.h"
#include "image/decode_png.h"

namespace morvick {

// Brings a decoded picture to the handheld's screen in the picture's own buffers: shrinks the
// alpha plane (when the kind is not rgb) and the pixels to 2/5 (the high-resolution screen) or
// 1/5, exchanges red and blue, and reduces the colours to the depth of output_mode, with the
// alpha threshold on when the kind is not rgb. The decoded pixels are used up: afterwards the
// pixel buffer holds the reduced picture that the result describes (rows of bytes for grey4
// and indexed8, of 2-byte units for rgb565), with output_mode as given and position 0, 0.
// The DecodedImage itself keeps describing the picture as it was decoded.
// A picture the decoder has already shrunk (see shrink_while_decoding) is not shrunk again.
ReducedImage process_picture(const DecodedImage& image, OutputMode output_mode);

// Asks the decoder to shrink the picture's rows as they arrive, by the scale process_picture
// uses for output_mode; decode_png then leaves the planes that process_picture would have shrunk.
void shrink_while_decoding(DecodedImage& image, OutputMode output_mode);

}  // namespace morvick
