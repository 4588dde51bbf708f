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

// The row sums a RowResampler keeps for a plane of width pixels of channels bytes: two rows of
// sums (two output rows' windows may be open at once), each with four spare columns.
inline constexpr size_t row_resampler_sums(int32_t width, int channels) {
    return 2 * (static_cast<size_t>(width) + 4) * static_cast<size_t>(channels);
}

// The same shrinking for a plane that arrives a row at a time, top to bottom, so that the
// whole plane never needs to be held: each output row is written to target as soon as the
// last source row of its window has arrived. The result, once finish_rows has run, is the one
// resample_area gives in place for the whole plane. The state refers to memory it does not
// own (target and the sums) and needs no clean-up.
struct RowResampler {
    uint8_t* target = nullptr;
    uint16_t* sums = nullptr;  // row_resampler_sums(width, channels) entries
    int channels = 0;
    int32_t width = 0;
    int32_t height = 0;
    ResampleScale scale = ResampleScale::one_fifth;
    int32_t rows_taken = 0;    // source rows added so far
    int32_t rows_written = 0;  // output rows written so far
};

// A resampler for a plane of width x height pixels of channels bytes (1 or 3) into target,
// which must hold resample_output(...) rows; sums must hold row_resampler_sums(...) entries.
RowResampler start_row_resampler(uint8_t* target, uint16_t* sums, int channels, int32_t width,
                                 int32_t height, ResampleScale scale);
// Adds the next source row, width x channels bytes; rows past the plane's height are ignored.
void add_source_row(RowResampler& resampler, const uint8_t* row);
// Writes the rows whose windows reach past the last source row, then the zero padding rows;
// returns the output size. To be called once every source row has been added.
PlaneSize finish_rows(RowResampler& resampler);

}  // namespace morvick
