#pragma once

// The Paeth predictor of PNG's filter type 4, in the form the unfiltering uses. The plain
// definition compares three distances that all depend on a (the byte to the left); the same
// choice can be made by comparing a with three bounds that depend on b (the byte above) and c
// (above left) alone, which the unfiltering works out before a is known, leaving a short chain
// of comparisons from one byte to the next. The tests hold the bounded form, and its SSE2 form,
// equal to the plain one for every a, b and c.

#include <cstdint>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvick {

// The predictor as PNG defines it: of a, b and c, the one nearest to a + b - c, ties going to
// a, then b.
constexpr uint8_t paeth_plain(int a, int b, int c) {
    const int pa = b - c < 0 ? c - b : b - c;
    const int pb = a - c < 0 ? c - a : a - c;
    const int pc = a + b - 2 * c < 0 ? 2 * c - a - b : a + b - 2 * c;
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// The bounds of the predictor for one b and c. With d = b - c: a is chosen unless it lies
// strictly between low and high (b and c - 2d, in order); between them, b is chosen on b's
// side of the split and c on the other. For d > 0 that side is a > c - floor(d / 2) - 1, for
// d < 0 it is a <= c + floor(-d / 2); `b_below` says d < 0, which turns the comparison round.
struct PaethBounds {
    int low = 0;
    int high = 0;
    int split = 0;
    bool b_below = false;
};

constexpr PaethBounds paeth_bounds(int b, int c) {
    const int d = b - c;
    const int far = c - 2 * d;
    const bool below = d < 0;
    const int half = (below ? -d : d) >> 1;
    return {b < far ? b : far, b < far ? far : b, below ? c + half : c - half - 1, below};
}

constexpr uint8_t paeth_bounded(int a, int b, int c) {
    const PaethBounds bounds = paeth_bounds(b, c);
    if (a <= bounds.low || a >= bounds.high) return static_cast<uint8_t>(a);
    const bool b_side = (a > bounds.split) != bounds.b_below;
    return static_cast<uint8_t>(b_side ? b : c);
}

#if defined(__SSE2__)
namespace paeth_sse2 {

// The bounds of eight lanes of 16-bit b and c (each 0 to 255).
struct Bounds {
    __m128i low, high, split, below, b, b_xor_c;
};

inline Bounds bounds(__m128i b, __m128i c) {
    const __m128i d = _mm_sub_epi16(b, c);
    const __m128i far = _mm_sub_epi16(_mm_sub_epi16(c, d), d);
    const __m128i below = _mm_cmplt_epi16(d, _mm_setzero_si128());
    const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(d, below), below);
    const __m128i half = _mm_srai_epi16(magnitude, 1);
    // c + half where d < 0, c + ~half = c - half - 1 where not.
    const __m128i split =
        _mm_add_epi16(c, _mm_xor_si128(half, _mm_xor_si128(below, _mm_set1_epi16(-1))));
    return {_mm_min_epi16(b, far), _mm_max_epi16(b, far), split, below, b, _mm_xor_si128(b, c)};
}

// The predictor of eight lanes of 16-bit a (0 to 255) with their bounds.
inline __m128i predict(__m128i a, const Bounds& k) {
    const __m128i inside = _mm_and_si128(_mm_cmpgt_epi16(a, k.low), _mm_cmpgt_epi16(k.high, a));
    const __m128i b_side = _mm_xor_si128(_mm_cmpgt_epi16(a, k.split), k.below);
    // b on b's side, c on the other: b ^ ((b ^ c) & ~b_side).
    const __m128i b_or_c = _mm_xor_si128(k.b, _mm_andnot_si128(b_side, k.b_xor_c));
    return _mm_xor_si128(a, _mm_and_si128(inside, _mm_xor_si128(a, b_or_c)));
}

}  // namespace paeth_sse2
#endif

}  // namespace morvick
