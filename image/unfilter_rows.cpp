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

    // Unfilters one pixel in each half from b, the pixels above, and raw, the filtered ones.
    __m128i step(__m128i b, __m128i raw) {
        const paeth_sse2::Bounds bounds = paeth_sse2::bounds(b, c);
        a = _mm_and_si128(_mm_add_epi16(paeth_sse2::predict(a, bounds), raw), _mm_set1_epi16(0xFF));
        c = b;
        return a;
    }
};

// Four bytes as the low four 16-bit lanes.
__m128i widened(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
}

// The pixel of the low lanes (high is false) or of the high lanes.
template <size_t kBpp>
void store_pixel(uint8_t* at, __m128i lanes, bool high) {
    __m128i bytes = _mm_packus_epi16(lanes, lanes);
    if (high) bytes = _mm_srli_si128(bytes, 4);
    const uint32_t v = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
    std::memcpy(at, &v, kBpp);
}

template <size_t kBpp>
void undo_paeth_sse2(uint8_t* row, const uint8_t* prior, size_t pixels) {
    PaethLanes lanes;
    for (size_t i = 0; i < pixels; ++i) {
        const size_t at = i * kBpp;
        store_pixel<kBpp>(row + at, lanes.step(widened(prior + at), widened(row + at)), false);
    }
}

// How many pixels each Paeth row runs behind the row above it, when several are undone side by
// side: its pixel j needs the pixels j and j - 1 above, which are the results of two and three
// steps before, taken from the registers rather than loaded back from where they were just
// stored.
constexpr size_t kLag = 2;

// kRows Paeth rows (2 or 4), each the row below the one before, unfiltered side by side: two rows a
// register, row k at pixel i - k * kLag in step i. Two registers make two chains that run at once.
// A row's lanes are zeros before its first pixel (no load, no store), and whatever they hold past
// its last pixel is used by no row.
template <size_t kBpp, size_t kRows>
struct PaethRowsSse2 {
    static constexpr size_t kRegisters = kRows / 2;
    uint8_t* const* rows;
    const uint8_t* prior;
    size_t pixels;
    PaethLanes lanes[kRegisters] = {};
    __m128i back1[kRegisters] = {};  // the results of the step before
    __m128i back2[kRegisters] = {};  // and of the one before that

    // The four bytes of row k at step i, zeros where the row has no pixel then.
    template <bool kEdges>
    __m128i raw(size_t k, size_t i) const {
        if (kEdges && (i < k * kLag || i - k * kLag >= pixels)) return _mm_setzero_si128();
        return widened(rows[k] + (i - k * kLag) * kBpp);
    }

    template <bool kEdges>
    void step(size_t i) {
        __m128i out[kRegisters];
        for (size_t v = 0; v < kRegisters; ++v) {
            // Above the register's first row: the row before, or the row above the first.
            const __m128i above =
                v == 0 ? (kEdges && i >= pixels ? _mm_setzero_si128() : widened(prior + i * kBpp))
                       : _mm_unpackhi_epi64(back2[v - 1], back2[v - 1]);
            out[v] =
                lanes[v].step(_mm_unpacklo_epi64(above, back2[v]),
                              _mm_unpacklo_epi64(raw<kEdges>(2 * v, i), raw<kEdges>(2 * v + 1, i)));
        }
        for (size_t v = 0; v < kRegisters; ++v) {
            back2[v] = back1[v];
            back1[v] = out[v];
            for (size_t half = 0; half < 2; ++half) {
                const size_t k = 2 * v + half;
                if (kEdges && (i < k * kLag || i - k * kLag >= pixels)) continue;
                store_pixel<kBpp>(rows[k] + (i - k * kLag) * kBpp, out[v], half == 1);
            }
        }
    }

    void run() {
        const size_t behind = (kRows - 1) * kLag;  // the last row's lag
        size_t i = 0;
        for (; i < behind; ++i) step<true>(i);
        for (; i < pixels; ++i) step<false>(i);
        for (; i < pixels + behind; ++i) step<true>(i);
    }
};

template <size_t kBpp, size_t kRows>
void undo_paeth_rows_sse2(uint8_t* const* rows, const uint8_t* prior, size_t pixels) {
    PaethRowsSse2<kBpp, kRows>{rows, prior, pixels}.run();
}

// Sub and Average rows of three or four bytes a pixel, a pixel at a time: each pixel waits on
// the one before through a single addition (and, for Average, the rounding down of the mean).
template <size_t kBpp>
void undo_sub_sse2(uint8_t* row, size_t pixels) {
    __m128i a = _mm_setzero_si128();
    for (size_t i = 0; i < pixels; ++i) {
        uint32_t v;
        std::memcpy(&v, row + i * kBpp, 4);
        a = _mm_add_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), a);
        v = static_cast<uint32_t>(_mm_cvtsi128_si32(a));
        std::memcpy(row + i * kBpp, &v, kBpp);
    }
}

template <size_t kBpp>
void undo_average_sse2(uint8_t* row, const uint8_t* prior, size_t pixels) {
    __m128i a = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    for (size_t i = 0; i < pixels; ++i) {
        uint32_t raw;
        uint32_t above;
        std::memcpy(&raw, row + i * kBpp, 4);
        std::memcpy(&above, prior + i * kBpp, 4);
        const __m128i b = _mm_cvtsi32_si128(static_cast<int>(above));
        // The mean rounded down: the rounded-up mean, less one where the sum is odd.
        const __m128i mean =
            _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        a = _mm_add_epi8(_mm_cvtsi32_si128(static_cast<int>(raw)), mean);
        const uint32_t v = static_cast<uint32_t>(_mm_cvtsi128_si32(a));
        std::memcpy(row + i * kBpp, &v, kBpp);
    }
}

void undo_up_sse2(uint8_t* row, const uint8_t* prior, size_t n) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi8(raw, above));
    }
    undo_up(row + i, prior + i, n - i);
}
#endif

// The filters of rows of three or four bytes a pixel, with SSE2; false for other rows.
bool undo_filter_sse2(uint8_t type, uint8_t* row, const uint8_t* prior, size_t n, size_t bpp) {
#if defined(__SSE2__)
    if (type == kUp) {
        undo_up_sse2(row, prior, n);
        return true;
    }
    if (bpp != 3 && bpp != 4) return false;
    const size_t pixels = n / bpp;
    switch (type) {
        case kSub:
            bpp == 3 ? undo_sub_sse2<3>(row, pixels) : undo_sub_sse2<4>(row, pixels);
            return true;
        case kAverage:
            bpp == 3 ? undo_average_sse2<3>(row, prior, pixels)
                     : undo_average_sse2<4>(row, prior, pixels);
            return true;
        case kPaeth:
            bpp == 3 ? undo_paeth_sse2<3>(row, prior, pixels)
                     : undo_paeth_sse2<4>(row, prior, pixels);
            return true;
        default:
            return false;
    }
#else
    (void)type, (void)row, (void)prior, (void)n, (void)bpp;
    return false;
#endif
}

void undo_filter(uint8_t type, uint8_t* row, const uint8_t* prior, size_t n, size_t bpp) {
    if (undo_filter_sse2(type, row, prior, n, bpp)) return;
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
            undo_paeth_plain(row, prior, n, bpp);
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
    // Runs of Paeth rows go four or two at a time.
    const size_t pixels = rows.pixel_bytes == 0 ? 0 : rows.row_bytes / rows.pixel_bytes;
    size_t run = 0;
    while (run < 4 && r + run < rows.rows && row_at(rows, r + run)[-1] == kPaeth) ++run;
    if (rows.pixel_bytes >= 3 && pixels > 0 && run >= 2) {
        uint8_t* run_rows[4] = {row, row_at(rows, r + 1), nullptr, nullptr};
        const bool four = run == 4;
        if (four) {
            run_rows[2] = row_at(rows, r + 2);
            run_rows[3] = row_at(rows, r + 3);
        }
        if (rows.pixel_bytes == 3) {
            four ? undo_paeth_rows_sse2<3, 4>(run_rows, prior, pixels)
                 : undo_paeth_rows_sse2<3, 2>(run_rows, prior, pixels);
        } else {
            four ? undo_paeth_rows_sse2<4, 4>(run_rows, prior, pixels)
                 : undo_paeth_rows_sse2<4, 2>(run_rows, prior, pixels);
        }
        return four ? 4 : 2;
    }
#endif
    undo_filter(type, row, prior, rows.row_bytes, rows.pixel_bytes);
    return 1;
}

}  // namespace morvick
