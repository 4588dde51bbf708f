#pragma once

// The many-unit comparisons of the type-3 search (its windows and its literal screen), in two
// variants side by side: a plain portable one, always compiled, and one with SSE2
// instructions where the compiler targets them. Both give the same results (the tests hold
// each against a plain definition); `simd` names the variant the coder uses.
//
// A unit is U bytes (1 or 2) and compares as a whole.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvick {

// Units one window comparison covers, and units one span comparison covers.
inline constexpr int kWindowUnits = 48;
inline constexpr int kSpanUnits = 64;

namespace simd_portable {

template <int U>
inline uint16_t load_unit(const uint8_t* at) {
    if constexpr (U == 1) {
        return at[0];
    } else {
        uint16_t v;
        std::memcpy(&v, at, 2);
        return v;
    }
}

// A unit to compare many units with.
struct Unit {
    uint16_t value = 0;
};

template <int U>
inline Unit unit_at(const uint8_t* at) {
    return {load_unit<U>(at)};
}

// Bit j set when unit j of the kWindowUnits units from `at` equals `unit`.
template <int U>
inline uint64_t equal_to_unit(const uint8_t* at, Unit unit) {
    uint64_t mask = 0;
    for (int j = 0; j < kWindowUnits; ++j) {
        if (load_unit<U>(at + j * U) == unit.value) mask |= uint64_t{1} << j;
    }
    return mask;
}

// Bit j set when unit j from `a` equals unit j from `b`, over kSpanUnits units.
template <int U>
inline uint64_t equal_units(const uint8_t* a, const uint8_t* b) {
    uint64_t mask = 0;
    for (int j = 0; j < kSpanUnits; ++j) {
        if (load_unit<U>(a + j * U) == load_unit<U>(b + j * U)) mask |= uint64_t{1} << j;
    }
    return mask;
}

}  // namespace simd_portable

#if defined(__SSE2__)
namespace simd_sse2 {

// The unit repeated over a register.
struct Unit {
    __m128i lanes{};
};

template <int U>
inline Unit unit_at(const uint8_t* at) {
    if constexpr (U == 1) {
        return {_mm_set1_epi8(static_cast<char>(at[0]))};
    } else {
        return {_mm_set1_epi16(static_cast<short>(simd_portable::load_unit<2>(at)))};
    }
}

inline __m128i load(const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// One bit per byte lane that is all ones.
inline uint64_t lane_bits(__m128i lanes) {
    return static_cast<uint32_t>(_mm_movemask_epi8(lanes));
}

// Bits of the 16 units from `at` equal to the unit: one compare for bytes, two for 2-byte
// units, whose 16-bit results are narrowed to bytes.
template <int U>
inline uint64_t sixteen_equal_to(const uint8_t* at, __m128i unit) {
    if constexpr (U == 1) {
        return lane_bits(_mm_cmpeq_epi8(load(at), unit));
    } else {
        return lane_bits(
            _mm_packs_epi16(_mm_cmpeq_epi16(load(at), unit), _mm_cmpeq_epi16(load(at + 16), unit)));
    }
}

// Bits of the 16 units from `a` equal to those from `b`.
template <int U>
inline uint64_t sixteen_equal(const uint8_t* a, const uint8_t* b) {
    if constexpr (U == 1) {
        return lane_bits(_mm_cmpeq_epi8(load(a), load(b)));
    } else {
        return lane_bits(_mm_packs_epi16(_mm_cmpeq_epi16(load(a), load(b)),
                                         _mm_cmpeq_epi16(load(a + 16), load(b + 16))));
    }
}

template <int U>
inline uint64_t equal_to_unit(const uint8_t* at, Unit unit) {
    static_assert(kWindowUnits == 3 * 16);
    return sixteen_equal_to<U>(at, unit.lanes) |
           sixteen_equal_to<U>(at + 16 * U, unit.lanes) << 16 |
           sixteen_equal_to<U>(at + 32 * U, unit.lanes) << 32;
}

template <int U>
inline uint64_t equal_units(const uint8_t* a, const uint8_t* b) {
    static_assert(kSpanUnits == 4 * 16);
    return sixteen_equal<U>(a, b) | sixteen_equal<U>(a + 16 * U, b + 16 * U) << 16 |
           sixteen_equal<U>(a + 32 * U, b + 32 * U) << 32 |
           sixteen_equal<U>(a + 48 * U, b + 48 * U) << 48;
}

}  // namespace simd_sse2

namespace simd = simd_sse2;
#else
namespace simd = simd_portable;
#endif

}  // namespace morvick
