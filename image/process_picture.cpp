#include "image/process_picture.h"

#include <cstddef>
#include <utility>

#include "image/reduce_colours.h"
#include "image/resample.h"
#include "image/codec/record_format.h"

namespace morvick {

void process_picture(DecodedImage& image, uint8_t mode) {
    const ResampleScale scale =
        (mode & kModeHighResolution) != 0 ? ResampleScale::two_fifths : ResampleScale::one_fifth;
    const bool has_alpha = image.kind != ColourKind::rgb;
    if (has_alpha) resample_area(image.alpha, 1, image.width, image.height, scale);
    const PlaneSize size = resample_area(image.pixels, 3, image.width, image.height, scale);
    image.width = size.width;
    image.height = size.height;

    // The screen formats read each pixel as blue, green, red.
    const size_t count = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
    uint8_t* px = image.pixels;
    for (size_t n = 0; n < count; ++n, px += 3) std::swap(px[0], px[2]);

    image.width = reduce_colours(image.pixels, image.alpha, image.width, image.height,
                                 colour_depth_of(mode), has_alpha);
}

}  // namespace morvick
