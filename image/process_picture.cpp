/*
 * Shrinking, channel swap and colour reduction run one after another over the same pixel buffer,
 * each reading what the last one left there. Both entry points take their scale from one helper,
 * so a picture shrunk during decoding matches one shrunk here.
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
    const size_t count = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
    for (size_t n = 0; n < count; ++n, pixels += 3) std::swap(pixels[0], pixels[2]);
}

ResampleScale scale_of(uint8_t mode) {
    return is_high_resolution(mode) ? ResampleScale::two_fifths : ResampleScale::one_fifth;
}

}  // namespace

void shrink_while_decoding(DecodedImage& image, uint8_t mode) {
    image.shrink_rows = true;
    image.shrink_scale = scale_of(mode);
}

ReducedImage process_picture(const DecodedImage& image, uint8_t mode) {
    const ResampleScale scale = scale_of(mode);
    const bool has_alpha = image.kind != ColourKind::rgb;
    PlaneSize size = image.shrunk_size;
    if (!image.shrunk) {
        // The returned size is dropped because the pixels, shrunk from the same dimensions, give
        // the same one.
        if (has_alpha) resample_area(image.alpha, 1, image.width, image.height, scale);
        size = resample_area(image.pixels, 3, image.width, image.height, scale);
    }
    swap_red_and_blue(image.pixels, size);

    ReducedImage reduced;
    reduced.pixels = image.pixels;
    // For grey4 this width counts bytes: 100 source pixels at 1/5 give 20, stored as 10.
    reduced.width = reduce_colours(image.pixels, image.alpha, size.width, size.height,
                                   colour_depth_of(mode), has_alpha);
    reduced.height = size.height;
    reduced.mode = mode;
    return reduced;
}

}  // namespace morvick
