#pragma once

#include <cstddef>
#include <cstdint>

#include "image/unfilter_rows.h"

namespace morvick {

// The seven passes of an interlaced (Adam7) picture: pass p holds the pixels whose column is
// x0 + k * dx and whose row is y0 + k * dy.
struct Adam7Pass {
    uint32_t x0, y0, dx, dy;
};
inline constexpr Adam7Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// The size of one pass of a picture: zero wide or zero high when the picture is too small to
// have pixels in it, and then the pass takes no bytes at all, not even filter bytes.
struct PassSize {
    size_t width = 0;
    size_t height = 0;
};
PassSize pass_size(const Adam7Pass& pass, size_t width, size_t height);

// Bytes of image data the seven passes take, filter bytes included.
size_t interlaced_size(size_t width, size_t height, size_t pixel_bytes);

// Undoes the filters of the seven passes stored one after another at data (each pass's rows as
// FilteredRows describes them, kUnfilterSlack bytes readable past the last) and puts every
// pixel in its place in out: height rows of width pixels, out_row_bytes apart. The filter
// types must be known (see passes_filter_types_known).
void deinterlace_rows(uint8_t* data, size_t width, size_t height, size_t pixel_bytes, uint8_t* out,
                      size_t out_row_bytes);

// Whether every row of every pass has a filter type PNG defines.
bool passes_filter_types_known(uint8_t* data, size_t width, size_t height, size_t pixel_bytes);

}  // namespace morvick
