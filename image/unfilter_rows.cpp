#include "image/unfilter_rows.h"

#include <cstring>

#include "image/paeth.h"

namespace morvick {

namespace {

enum FilterType : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// The row above the first: zeros, with the slack a row may be read past its end.
constexpr uint8_t kZeroRow[kMaxUnfilteredRow + kUnfilterSlack] = {};

void undo_sub(uint8_t* row, size_t n, size_t bpp) {
    for (size_t i = bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
}

void undo_up(uint8_t* row, const uint8_t* prior, size_t n) {
    for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
}

void undo_average(uint8_t* row, const uint8_t* prior, size_t n, size_t bpp) {
    for (size_t i = 0; i < bpp && i < n; ++i)
        row[i] = static_cast<uint8_t>(row[i] + (prior[i] >> 1));
    for (size_t i = bpp; i < n; ++i)
        row[i] = static_cast<uint8_t>(row[i] + ((row[i - bpp] + prior[i]) >> 1));
}

void undo_paeth_plain(uint8_t* row, const uint8_t* prior, size_t n, size_t bpp) {
    for (size_t i = 0; i < bpp && i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
    for (size_t i = bpp; i < n; ++i)
        row[i] = static_cast<uint8_t>(row[i] + paeth_plain(row[i - bpp], prior[i], prior[i - bpp]));
}

#if defined(__SSE2__)
// Paeth rows of three or four bytes a pixel, a pixel at a time in 16-bit lanes: lanes 0 to 3
// hold a pixel of one row, lanes 4 to 7 a pixel of another (or zeros). Four bytes are loaded
// whatever the pixel size (the fourth of a three-byte pixel is the next one's, or the slack
// past the row) and only the pixel's own bytes are stored.
struct PaethLanes {
    __m128i a = _mm_setzero_si128();  // the pixels to the left, unfiltered
    __m128i c = _mm_setzero_si128();  // the pixels above them

    // Unfilters one pixel in each half: b the pixels above, raw the filtered ones, each as
    // four bytes; returns the unfiltered pixels, the first half in the low 32 bits.
    __m128i step(uint32_t b_low, uint32_t b_high, uint32_t raw_low, uint32_t raw_high) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i b =
            _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(b_low)),
                                                 _mm_cvtsi32_si128(static_cast<int>(b_high))),
                              zero);
        const __m128i raw =
            _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(raw_low)),
                                                 _mm_cvtsi32_si128(static_cast<int>(raw_high))),
                              zero);
        const paeth_sse2::Bounds bounds = paeth_sse2::bounds(b, c);
        a = _mm_and_si128(_mm_add_epi16(paeth_sse2::predict(a, bounds), raw), _mm_set1_epi16(0xFF));
        c = b;
        return _mm_packus_epi16(a, a);
    }
};

uint32_t load4(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

void store_low(uint8_t* at, __m128i pixels, size_t bpp) {
    const uint32_t v = static_cast<uint32_t>(_mm_cvtsi128_si32(pixels));
    std::memcpy(at, &v, bpp);
}

void store_high(uint8_t* at, __m128i pixels, size_t bpp) {
    const uint32_t v = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(pixels, 4)));
    std::memcpy(at, &v, bpp);
}

void undo_paeth_sse2(uint8_t* row, const uint8_t* prior, size_t pixels, size_t bpp) {
    PaethLanes lanes;
    for (size_t i = 0; i < pixels; ++i) {
        const size_t at = i * bpp;
        store_low(row + at, lanes.step(load4(prior + at), 0, load4(row + at), 0), bpp);
    }
}

// How many pixels the second row runs behind the first: its pixel j needs the first row's
// pixels j and j - 1, stored two steps before, so the load of them is not waiting on the
// step just finished.
constexpr size_t kLag = 2;

// Rows first and second (the row below it), both Paeth rows, unfiltered side by side.
void undo_paeth_pair_sse2(uint8_t* first, uint8_t* second, const uint8_t* prior, size_t pixels,
                          size_t bpp) {
    PaethLanes lanes;
    for (size_t i = 0; i < pixels + kLag; ++i) {
        const bool first_on = i < pixels;
        const bool second_on = i >= kLag;
        const size_t at = i * bpp;
        const size_t behind = (i - kLag) * bpp;
        const __m128i out =
            lanes.step(first_on ? load4(prior + at) : 0, second_on ? load4(first + behind) : 0,
                       first_on ? load4(first + at) : 0, second_on ? load4(second + behind) : 0);
        if (first_on) store_low(first + at, out, bpp);
        if (second_on) store_high(second + behind, out, bpp);
    }
}
#endif

void undo_paeth(uint8_t* row, const uint8_t* prior, size_t n, size_t bpp) {
#if defined(__SSE2__)
    if (bpp >= 3) {
        undo_paeth_sse2(row, prior, n / bpp, bpp);
        return;
    }
#endif
    undo_paeth_plain(row, prior, n, bpp);
}

void undo_filter(uint8_t type, uint8_t* row, const uint8_t* prior, size_t n, size_t bpp) {
    switch (type) {
        case kSub:
            undo_sub(row, n, bpp);
            break;
        case kUp:
            undo_up(row, prior, n);
            break;
        case kAverage:
            undo_average(row, prior, n, bpp);
            break;
        case kPaeth:
            undo_paeth(row, prior, n, bpp);
            break;
        default:
            break;
    }
}

}  // namespace

bool filter_types_known(const FilteredRows& rows) {
    uint8_t highest = 0;
    for (size_t r = 0; r < rows.rows; ++r) {
        const uint8_t type = row_at(rows, r)[-1];
        highest = type > highest ? type : highest;
    }
    return highest <= kPaeth;
}

size_t unfilter_next(const FilteredRows& rows, size_t r) {
    uint8_t* row = row_at(rows, r);
    const uint8_t* prior = r == 0 ? kZeroRow : row_at(rows, r - 1);
    const uint8_t type = row[-1];
#if defined(__SSE2__)
    if (type == kPaeth && rows.pixel_bytes >= 3 && r + 1 < rows.rows &&
        row_at(rows, r + 1)[-1] == kPaeth) {
        undo_paeth_pair_sse2(row, row_at(rows, r + 1), prior, rows.row_bytes / rows.pixel_bytes,
                             rows.pixel_bytes);
        return 2;
    }
#endif
    undo_filter(type, row, prior, rows.row_bytes, rows.pixel_bytes);
    return 1;
}

}  // namespace morvick
