// Both variants of the type-3 search's many-unit comparisons against the plain definition of
// their result: a single unit that differs (or agrees) at every position of every 16-unit
// block, a 2-byte unit that differs in one byte only, and random units at every alignment.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/codec/match_simd.h"

namespace morvick {
namespace {

using Bytes = std::vector<uint8_t>;

// One variant's two comparisons, on units given by address.
struct Variant {
    std::string name;
    uint64_t (*equal_to_unit)(const uint8_t* at, const uint8_t* unit);
    uint64_t (*equal_units)(const uint8_t* a, const uint8_t* b);
};

template <int U>
uint64_t portable_equal_to_unit(const uint8_t* at, const uint8_t* unit) {
    return simd_portable::equal_to_unit<U>(at, simd_portable::unit_at<U>(unit));
}
template <int U>
uint64_t portable_equal_units(const uint8_t* a, const uint8_t* b) {
    return simd_portable::equal_units<U>(a, b);
}

#if defined(__SSE2__)
template <int U>
uint64_t sse2_equal_to_unit(const uint8_t* at, const uint8_t* unit) {
    return simd_sse2::equal_to_unit<U>(at, simd_sse2::unit_at<U>(unit));
}
template <int U>
uint64_t sse2_equal_units(const uint8_t* a, const uint8_t* b) {
    return simd_sse2::equal_units<U>(a, b);
}
#endif

template <int U>
std::vector<Variant> variants() {
    std::vector<Variant> all{{"portable", portable_equal_to_unit<U>, portable_equal_units<U>}};
#if defined(__SSE2__)
    all.push_back({"sse2", sse2_equal_to_unit<U>, sse2_equal_units<U>});
#endif
    return all;
}

uint64_t low_bits(int count) {
    return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

// The results by definition: unit j compared as a whole.
template <int U>
uint64_t plain_equal_to_unit(const uint8_t* at, const uint8_t* unit) {
    uint64_t mask = 0;
    for (int j = 0; j < kWindowUnits; ++j) {
        if (std::memcmp(at + j * U, unit, U) == 0) mask |= uint64_t{1} << j;
    }
    return mask;
}
template <int U>
uint64_t plain_equal_units(const uint8_t* a, const uint8_t* b) {
    uint64_t mask = 0;
    for (int j = 0; j < kSpanUnits; ++j) {
        if (std::memcmp(a + j * U, b + j * U, U) == 0) mask |= uint64_t{1} << j;
    }
    return mask;
}

// Units of `fill` with unit j replaced by `other`.
template <int U>
Bytes units_with_one(const Bytes& fill, const Bytes& other, int count, int j) {
    Bytes b;
    for (int i = 0; i < count; ++i) b.insert(b.end(), fill.begin(), fill.end());
    std::copy(other.begin(), other.end(), b.begin() + j * U);
    return b;
}

template <int U>
void expect_one_unit_at_every_position() {
    struct Pair {
        std::string name;
        Bytes unit;
        Bytes other;
    };
    // Values with the high bit set too: the compares must not be signed.
    std::vector<Pair> pairs = U == 1
                                  ? std::vector<Pair>{{"bytes", {0x5A}, {0x5B}},
                                                      {"high bit", {0x80}, {0x7F}},
                                                      {"zero and all ones", {0x00}, {0xFF}}}
                                  : std::vector<Pair>{{"both bytes", {0x12, 0x34}, {0x56, 0x78}},
                                                      {"first byte", {0x12, 0x34}, {0x13, 0x34}},
                                                      {"second byte", {0x12, 0x34}, {0x12, 0x35}},
                                                      {"high bits", {0x80, 0x00}, {0x80, 0xFF}}};
    for (const Variant& v : variants<U>()) {
        for (const Pair& p : pairs) {
            for (int j = 0; j < kSpanUnits; ++j) {
                SCOPED_TRACE(v.name + " " + p.name + " unit " + std::to_string(j));
                const uint64_t only_j = uint64_t{1} << j;
                // A window of p.unit with one p.other, against p.unit, and the reverse.
                if (j < kWindowUnits) {
                    const Bytes one_off = units_with_one<U>(p.unit, p.other, kWindowUnits, j);
                    EXPECT_EQ(v.equal_to_unit(one_off.data(), p.unit.data()),
                              low_bits(kWindowUnits) & ~only_j);
                    EXPECT_EQ(v.equal_to_unit(one_off.data(), p.other.data()), only_j);
                }
                const Bytes same = units_with_one<U>(p.unit, p.unit, kSpanUnits, 0);
                const Bytes one_off = units_with_one<U>(p.unit, p.other, kSpanUnits, j);
                const Bytes other = units_with_one<U>(p.other, p.other, kSpanUnits, 0);
                EXPECT_EQ(v.equal_units(same.data(), one_off.data()), ~only_j);
                EXPECT_EQ(v.equal_units(one_off.data(), other.data()), only_j);
            }
        }
    }
}

TEST(MatchSimd, OneUnitDiffersOrAgreesAtEveryPosition) {
    expect_one_unit_at_every_position<1>();
    expect_one_unit_at_every_position<2>();
}

// Units drawn from two or three values, so that about half of every mask is set, read from
// every byte offset of a 32-byte stretch.
template <int U>
void expect_random_units_at_every_alignment() {
    std::mt19937 rng(11);
    const std::vector<Variant> all = variants<U>();
    for (uint32_t alphabet : {2u, 3u}) {
        for (int offset = 0; offset < 32; ++offset) {
            for (int trial = 0; trial < 20; ++trial) {
                Bytes a(static_cast<size_t>(offset + kSpanUnits * U));
                Bytes b(a.size());
                for (auto& x : a) x = static_cast<uint8_t>(rng() % alphabet * 0x81);
                for (auto& x : b) x = static_cast<uint8_t>(rng() % alphabet * 0x81);
                const uint8_t* pa = a.data() + offset;
                const uint8_t* pb = b.data() + offset;
                const uint64_t want_window = plain_equal_to_unit<U>(pa, pb);
                const uint64_t want_span = plain_equal_units<U>(pa, pb);
                for (const Variant& v : all) {
                    SCOPED_TRACE(v.name + " offset " + std::to_string(offset));
                    EXPECT_EQ(v.equal_to_unit(pa, pb), want_window);
                    EXPECT_EQ(v.equal_units(pa, pb), want_span);
                }
            }
        }
    }
}

TEST(MatchSimd, RandomUnitsAtEveryAlignment) {
    expect_random_units_at_every_alignment<1>();
    expect_random_units_at_every_alignment<2>();
}

}  // namespace
}  // namespace morvick
