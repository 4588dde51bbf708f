/*
 * Shrinks, channel-swaps and colour-reduces a picture in its own buffers, taking the scale from
 * one helper so that shrinking during decoding matches shrinking here.
 */
#include "image/process_picture.h"

#include <cstddef>
#include <utility>

#include "image/codec/record_format.h"
#include "image/reduce_colours.h"
#include "image/resample.h"

namespace morvick {

namespace {

// The screen formats read each pixel as blue, green, red.
void swap_red_and_blue(uint8_t* pixels, PlaneSize size) {
    // Widened before multiplying, so a large picture cannot overflow int32_t.
    const size_t count = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
    for (size_t n = 0; n < count; ++n, pixels += 3) std::swap(pixels[0], pixels[2]);
}

ResampleScale scale_of(OutputMode output_mode) {
    return output_mode.high_resolution ? ResampleScale::two_fifths : ResampleScale::one_fifth;
}

}  // namespace

void shrink_while_decoding(DecodedImage& image, OutputMode output_mode) {
    image.shrink_rows = true;
    image.shrink_scale = scale_of(output_mode);
}

ReducedImage process_picture(const DecodedImage& image, OutputMode output_mode) {
    const ResampleScale scale = scale_of(output_mode);
    const bool has_alpha = image.kind != ColourKind::rgb;
    PlaneSize size = image.shrunk_size;
    if (!image.shrunk) {
        // The returned size is dropped because the pixels, resampled from equal dimensions, give
        // it again.
        if (has_alpha) resample_area(image.alpha, 1, image.width, image.height, scale);
        size = resample_area(image.pixels, 3, image.width, image.height, scale);
    }
    // Must precede reduce_colours, which reads blue first and overwrites the three-byte pixels.
    swap_red_and_blue(image.pixels, size);

    ReducedImage reduced;
    // Shares the picture's buffer, so the result lasts only as long as that does.
    reduced.pixels = image.pixels;
    // The width returned counts storage units: 5 grey4 pixels give 3 bytes.
    reduced.width = reduce_colours(image.pixels, image.alpha, size.width, size.height,
                                   output_mode.depth, has_alpha);
    reduced.height = size.height;
    reduced.output_mode = output_mode;
    return reduced;
}

}  // namespace morvick
