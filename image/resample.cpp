#include "image/resample.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvick {

namespace {

// The source pixels of one window along one axis and their weights, doubled for the step
// 2.5 so that every weight is a whole number: the weights of a window add up to 5, and the
// product of the two axes' weights over a window adds up to 25 in both scales.
struct Window {
    int32_t first = 0;
    int count = 0;
    uint8_t weight[5] = {};
};

Window window_of(int32_t index, ResampleScale scale) {
    Window w;
    if (scale == ResampleScale::one_fifth) {
        w.first = 5 * index;
        w.count = 5;
        for (uint8_t& x : w.weight) x = 1;
        return w;
    }
    // Step 2.5: an even window covers 5j and 5j+1 fully and 5j+2 half, the odd window after
    // it 5j+2 half and 5j+3, 5j+4 fully.
    const int32_t j = index / 2;
    w.count = 3;
    if (index % 2 == 0) {
        w.first = 5 * j;
        w.weight[0] = 2;
        w.weight[1] = 2;
        w.weight[2] = 1;
    } else {
        w.first = 5 * j + 2;
        w.weight[0] = 1;
        w.weight[1] = 2;
        w.weight[2] = 2;
    }
    return w;
}

int32_t samples_along(int32_t length, ResampleScale scale) {
    return scale == ResampleScale::one_fifth ? (length + 4) / 5 : (2 * length + 4) / 5;
}

// One output row from the row sums: each sample is the weighted sum over its columns divided
// by 25 and truncated, which is the exact quotient of the area average (the weights of both
// axes multiply to 25 over a window). Columns right of the picture read the zero spare sums.
template <size_t Ch>
void sum_columns_fifth(const uint16_t* sums, int32_t samples, uint8_t* out) {
    for (int32_t ox = 0; ox < samples; ++ox, out += Ch) {
        const uint16_t* col = sums + 5 * Ch * static_cast<size_t>(ox);
        for (size_t c = 0; c < Ch; ++c) {
            const uint32_t total = uint32_t{col[c]} + col[Ch + c] + col[2 * Ch + c] +
                                   col[3 * Ch + c] + col[4 * Ch + c];
            out[c] = static_cast<uint8_t>(total / 25u);
        }
    }
}

#if defined(__SSE2__)
// The pairs 0 .. count - 1 of three-channel sums at step 2.5, eight lanes at a time of which
// the first three of each window are kept: the left sample's channels in lanes 0..2 of one
// sum, the right one's in lanes 0..2 of another, both divided by 25 as (x * 5243) >> 17,
// exact for the largest sum of 25 x 255. Reads at most 20 sums from each pair's first and
// writes eight bytes; the caller leaves the last pair to the plain loop, so that both stay
// inside the row.
int32_t sum_pairs_three_channels(const uint16_t* sums, int32_t count, uint8_t* out) {
    const __m128i first_three = _mm_setr_epi16(-1, -1, -1, 0, 0, 0, 0, 0);
    const __m128i by_25 = _mm_set1_epi16(5243);
    for (int32_t j = 0; j < count; ++j, sums += 15, out += 6) {
        const auto at = [sums](int k) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + k));
        };
        const __m128i shared = at(6);
        const __m128i left = _mm_add_epi16(_mm_slli_epi16(_mm_add_epi16(at(0), at(3)), 1), shared);
        const __m128i right =
            _mm_add_epi16(shared, _mm_slli_epi16(_mm_add_epi16(at(9), at(12)), 1));
        const __m128i both =
            _mm_or_si128(_mm_and_si128(left, first_three), _mm_slli_si128(right, 6));
        const __m128i quotients = _mm_srli_epi16(_mm_mulhi_epu16(both, by_25), 1);
        // Eight bytes: the pair's six and two that the next pair writes over.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(quotients, quotients));
    }
    return count;
}
#endif

// Step 2.5: output columns 2j and 2j + 1 share source column 5j + 2 with half weight each.
template <size_t Ch>
void sum_columns_two_fifths(const uint16_t* sums, int32_t samples, uint8_t* out) {
    const int32_t pairs = samples / 2;
    int32_t j = 0;
#if defined(__SSE2__)
    if constexpr (Ch == 3) {
        j = sum_pairs_three_channels(sums, std::max(pairs - 1, 0), out);
        out += 2 * Ch * static_cast<size_t>(j);
    }
#endif
    for (; j < pairs; ++j, out += 2 * Ch) {
        const uint16_t* col = sums + 5 * Ch * static_cast<size_t>(j);
        for (size_t c = 0; c < Ch; ++c) {
            const uint32_t shared = col[2 * Ch + c];
            const uint32_t left = 2u * (uint32_t{col[c]} + col[Ch + c]) + shared;
            const uint32_t right = shared + 2u * (uint32_t{col[3 * Ch + c]} + col[4 * Ch + c]);
            out[c] = static_cast<uint8_t>(left / 25u);
            out[Ch + c] = static_cast<uint8_t>(right / 25u);
        }
    }
    if (samples % 2 != 0) {
        const uint16_t* col = sums + 5 * Ch * static_cast<size_t>(pairs);
        for (size_t c = 0; c < Ch; ++c) {
            const uint32_t total = 2u * (uint32_t{col[c]} + col[Ch + c]) + col[2 * Ch + c];
            out[c] = static_cast<uint8_t>(total / 25u);
        }
    }
}

void sum_columns(const uint16_t* sums, int channels, int32_t samples, ResampleScale scale,
                 uint8_t* out) {
    const bool fifth = scale == ResampleScale::one_fifth;
    if (channels == 1) {
        fifth ? sum_columns_fifth<1>(sums, samples, out)
              : sum_columns_two_fifths<1>(sums, samples, out);
    } else {
        fifth ? sum_columns_fifth<3>(sums, samples, out)
              : sum_columns_two_fifths<3>(sums, samples, out);
    }
}

// The sums of the output row oy: the first or the second half of the resampler's sums.
uint16_t* sums_of(RowResampler& r, int32_t oy) {
    return r.sums + (oy % 2 == 0 ? 0 : row_resampler_sums(r.width, r.channels) / 2);
}

// Writes output row oy from its sums and pads it to the output width with zeros.
void write_output_row(RowResampler& r, int32_t oy) {
    const size_t ch = static_cast<size_t>(r.channels);
    const PlaneSize samples = resample_samples(r.width, r.height, r.scale);
    const size_t out_row_bytes =
        static_cast<size_t>(resample_output(r.width, r.height, r.scale).width) * ch;
    const size_t sample_bytes = static_cast<size_t>(samples.width) * ch;
    uint8_t* out = r.target + static_cast<size_t>(oy) * out_row_bytes;
    sum_columns(sums_of(r, oy), r.channels, samples.width, r.scale, out);
    std::memset(out + sample_bytes, 0, out_row_bytes - sample_bytes);
    r.rows_written = oy + 1;
}

}  // namespace

RowResampler start_row_resampler(uint8_t* target, uint16_t* sums, int channels, int32_t width,
                                 int32_t height, ResampleScale scale) {
    RowResampler r;
    if (width < 1 || height < 1 || (channels != 1 && channels != 3)) return r;
    r.target = target;
    r.sums = sums;
    r.channels = channels;
    r.width = width;
    r.height = height;
    r.scale = scale;
    // The spare columns past the picture stay zero; the others are set by each window's first
    // row before they are read.
    std::memset(sums, 0, row_resampler_sums(width, channels) * sizeof(uint16_t));
    return r;
}

void add_source_row(RowResampler& r, const uint8_t* row) {
    if (r.target == nullptr || r.rows_taken >= r.height) return;
    const int32_t y = r.rows_taken++;
    const size_t row_bytes = static_cast<size_t>(r.width) * static_cast<size_t>(r.channels);
    const int32_t sample_rows = resample_samples(r.width, r.height, r.scale).height;
    // The row lies in the window of the first output row not yet written, in the one after it,
    // or in both (the shared row of the step 2.5). A window's weights add up to 5, so a sum is
    // at most 5 x 255 and 16 bits hold it.
    for (int32_t oy = r.rows_written; oy < r.rows_written + 2 && oy < sample_rows; ++oy) {
        const Window w = window_of(oy, r.scale);
        if (y < w.first || y >= w.first + w.count) continue;
        const uint16_t weight = w.weight[y - w.first];
        uint16_t* sums = sums_of(r, oy);
        if (y == w.first) {
            for (size_t j = 0; j < row_bytes; ++j) sums[j] = static_cast<uint16_t>(weight * row[j]);
        } else {
            for (size_t j = 0; j < row_bytes; ++j)
                sums[j] = static_cast<uint16_t>(sums[j] + weight * row[j]);
        }
    }
    // Written once the window's last row is in; the loop above only looked at it.
    while (r.rows_written < sample_rows) {
        const Window w = window_of(r.rows_written, r.scale);
        if (y != w.first + w.count - 1) break;
        write_output_row(r, r.rows_written);
    }
}

PlaneSize finish_rows(RowResampler& r) {
    if (r.target == nullptr) return {};
    const PlaneSize samples = resample_samples(r.width, r.height, r.scale);
    const PlaneSize output = resample_output(r.width, r.height, r.scale);
    // Windows that reach past the last row hold the rows that exist.
    while (r.rows_written < samples.height) write_output_row(r, r.rows_written);
    const size_t out_row_bytes =
        static_cast<size_t>(output.width) * static_cast<size_t>(r.channels);
    std::memset(r.target + static_cast<size_t>(samples.height) * out_row_bytes, 0,
                static_cast<size_t>(output.height - samples.height) * out_row_bytes);
    return output;
}

PlaneSize resample_samples(int32_t width, int32_t height, ResampleScale scale) {
    if (width < 1 || height < 1) return {};
    return {samples_along(width, scale), samples_along(height, scale)};
}

PlaneSize resample_output(int32_t width, int32_t height, ResampleScale scale) {
    const PlaneSize samples = resample_samples(width, height, scale);
    return {(samples.width + 3) / 4 * 4, (samples.height + 1) / 2 * 2};
}

PlaneSize resample_area(uint8_t* plane, int channels, int32_t width, int32_t height,
                        ResampleScale scale) {
    if (width < 1 || height < 1 || (channels != 1 && channels != 3)) return {};
    // In place, row by row: each output row is written once the last source row of its window
    // is in, and it ends before the next source row to be read. Except one pixel wide at the
    // step 2.5: the first output row (four padded pixels) would cover source row 3 before it
    // is read, so that plane is worked from a copy.
    const size_t row_bytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
    std::vector<uint8_t> copy;
    const uint8_t* source = plane;
    if (width == 1 && scale == ResampleScale::two_fifths) {
        copy.assign(plane, plane + static_cast<size_t>(height) * row_bytes);
        source = copy.data();
    }
    std::vector<uint16_t> sums(row_resampler_sums(width, channels));
    RowResampler rows = start_row_resampler(plane, sums.data(), channels, width, height, scale);
    for (int32_t r = 0; r < height; ++r)
        add_source_row(rows, source + static_cast<size_t>(r) * row_bytes);
    return finish_rows(rows);
}

}  // namespace morvick
