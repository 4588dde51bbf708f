#pragma once

#include <cstddef>
#include <cstdint>

namespace morvick {

// The two scales pictures are shrunk by: 1/5 (a step of 5 source pixels per output pixel)
// and 2/5 (a step of 2.5).
enum class ResampleScale {
    one_fifth,
    two_fifths,
};

struct PlaneSize {
    int32_t width = 0;
    int32_t height = 0;
};

// Samples per row and sample rows: the number of windows that start inside the picture.
PlaneSize resample_samples(int32_t width, int32_t height, ResampleScale scale);

// The output size: samples per row rounded up to a multiple of 4, rows to a multiple of 2.
PlaneSize resample_output(int32_t width, int32_t height, ResampleScale scale);

// Shrinks a plane of width x height pixels of channels bytes (1 or 3) in place by an area
// average: each output byte is the sum of its k x k window, source pixels covered in part
// weighted by their share and pixels outside the picture counted as zero, divided by k² and
// truncated. The output is resample_output(...) rows of that many pixels from the plane's
// first byte, without gaps; samples past the picture's windows and the padding rows are zero.
// The plane must hold max(width x height, output width x output height) x channels bytes.
// Returns the output size; a width or height below 1, or channels other than 1 and 3, gives
// 0 x 0 and leaves the plane.
PlaneSize resample_area(uint8_t* plane, int channels, int32_t width, int32_t height,
                        ResampleScale scale);

}  // namespace morvick
