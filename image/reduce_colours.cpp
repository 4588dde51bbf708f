#include "image/reduce_colours.h"

#include <cstddef>

namespace morvick {

namespace {

// Dither offsets by position p = 2 x (row mod 2) + (column mod 2): the pattern 0, 2, 3, 1
// in quarters of the quantisation step (the grey step 0x100000, the colour step 51).
constexpr uint32_t kGreyOffset[4] = {0, 0x80000, 0xC0000, 0x40000};
constexpr uint32_t kColourOffset[4] = {0, 26, 38, 13};

constexpr uint32_t kWhiteLuminance = 0xFF0000;

uint8_t grey_value(const uint8_t* bgr, uint32_t offset, bool use_alpha) {
    uint32_t luminance = 19595u * bgr[2] + 38470u * bgr[1] + 7471u * bgr[0] + offset;
    if (luminance > kWhiteLuminance) luminance = kWhiteLuminance;
    // With an alpha plane, opaque pixels take fifteen levels from 1 (white) to 15 (black),
    // so that 0 is left to the transparent ones.
    if (use_alpha) return static_cast<uint8_t>(15 - luminance / 0x120000u);
    return static_cast<uint8_t>(15 - (luminance >> 20));
}

// The level of pixel n, 0 for a transparent one.
template <bool use_alpha>
uint8_t grey_pixel(const uint8_t* bgr, uint32_t offset, const uint8_t* alpha, size_t n) {
    if (use_alpha && alpha[n] < kAlphaThreshold) return 0;
    return grey_value(bgr, offset, use_alpha);
}

// Two pixels a byte, the left one in the high nibble.
template <bool use_alpha>
int32_t reduce_grey4(uint8_t* pixels, const uint8_t* alpha, int32_t width, int32_t height) {
    const uint8_t* in = pixels;
    uint8_t* out = pixels;
    size_t n = 0;
    for (int32_t r = 0; r < height; ++r) {
        const uint32_t* offsets = kGreyOffset + 2 * (r % 2);
        int32_t c = 0;
        for (; c + 1 < width; c += 2, n += 2, in += 6) {
            const uint8_t left = grey_pixel<use_alpha>(in, offsets[0], alpha, n);
            const uint8_t right = grey_pixel<use_alpha>(in + 3, offsets[1], alpha, n + 1);
            *out++ = static_cast<uint8_t>(left << 4 | right);
        }
        // An odd width leaves its last pixel in the high nibble of a last byte.
        if (c < width) {
            *out++ = static_cast<uint8_t>(grey_pixel<use_alpha>(in, offsets[0], alpha, n) << 4);
            in += 3;
            ++n;
        }
    }
    return (width + 1) / 2;
}

// What each channel adds to the cube index, by dither position and channel value. The level
// of a channel is (255 - value + offset) / 51, 0 to 5, level 0 the brightest of 255, 204, 153,
// 102, 51 and 0. The cube is ordered as in the handheld's system palette: the three brighter
// blue levels first, then the darker ones (90 further on); green varies fastest, then blue,
// then red. So index = 18 x red level + 6 x blue level + green level, + 90 from blue level 3.
struct CubeTerms {
    uint8_t red[4][256];
    uint8_t green[4][256];
    uint8_t blue[4][256];
};

constexpr CubeTerms make_cube_terms() {
    CubeTerms terms{};
    for (int p = 0; p < 4; ++p) {
        for (uint32_t v = 0; v < 256; ++v) {
            const uint32_t level = (255u - v + kColourOffset[p]) / 51u;
            terms.red[p][v] = static_cast<uint8_t>(18 * level);
            terms.green[p][v] = static_cast<uint8_t>(level);
            terms.blue[p][v] = static_cast<uint8_t>(6 * level + (level >= 3 ? 90 : 0));
        }
    }
    return terms;
}

constexpr CubeTerms kCubeTerms = make_cube_terms();

uint8_t cube_index(const uint8_t* bgr, int p) {
    return static_cast<uint8_t>(kCubeTerms.blue[p][bgr[0]] + kCubeTerms.green[p][bgr[1]] +
                                kCubeTerms.red[p][bgr[2]]);
}

// Opaque pixels are stored complemented, which keeps 0 for transparency.
uint8_t with_alpha(uint8_t index, uint8_t alpha) {
    return alpha >= kAlphaThreshold ? static_cast<uint8_t>(255 - index) : uint8_t{0};
}

int32_t reduce_indexed8(uint8_t* pixels, const uint8_t* alpha, int32_t width, int32_t height,
                        bool use_alpha) {
    const uint8_t* in = pixels;
    uint8_t* out = pixels;
    size_t n = 0;
    for (int32_t r = 0; r < height; ++r) {
        // Even columns take dither position p, odd columns p + 1.
        const int p = 2 * (r % 2);
        int32_t c = 0;
        for (; c + 1 < width; c += 2, n += 2, in += 6, out += 2) {
            const uint8_t even = cube_index(in, p);
            const uint8_t odd = cube_index(in + 3, p + 1);
            out[0] = use_alpha ? with_alpha(even, alpha[n]) : even;
            out[1] = use_alpha ? with_alpha(odd, alpha[n + 1]) : odd;
        }
        if (c < width) {
            const uint8_t even = cube_index(in, p);
            *out++ = use_alpha ? with_alpha(even, alpha[n]) : even;
            in += 3;
            ++n;
        }
    }
    return width;
}

int32_t reduce_rgb565(uint8_t* pixels, const uint8_t* alpha, int32_t width, int32_t height,
                      bool use_alpha) {
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    const uint8_t* in = pixels;
    uint8_t* out = pixels;
    for (size_t n = 0; n < count; ++n, in += 3) {
        uint32_t blue = (in[0] + 4u) >> 3;
        uint32_t green = (in[1] + 2u) >> 2;
        uint32_t red = (in[2] + 4u) >> 3;
        if (blue > 31) blue = 31;
        if (green > 63) green = 63;
        if (red > 31) red = 31;
        uint32_t value = red * 2048 + green * 32 + blue;
        if (use_alpha) {
            // Black of an opaque pixel moves to 1, keeping 0 for transparency.
            if (alpha[n] < kAlphaThreshold) {
                value = 0;
            } else if (value == 0) {
                value = 1;
            }
        }
        *out++ = static_cast<uint8_t>(value >> 8);
        *out++ = static_cast<uint8_t>(value);
    }
    return width;
}

}  // namespace

int32_t reduce_colours(uint8_t* pixels, const uint8_t* alpha, int32_t width, int32_t height,
                       int depth, bool use_alpha) {
    if (width < 1 || height < 1) return 0;
    switch (depth) {
        case kGrey4:
            return use_alpha ? reduce_grey4<true>(pixels, alpha, width, height)
                             : reduce_grey4<false>(pixels, alpha, width, height);
        case kIndexed8:
            return reduce_indexed8(pixels, alpha, width, height, use_alpha);
        case kRgb565:
            return reduce_rgb565(pixels, alpha, width, height, use_alpha);
        default:
            return 0;
    }
}

}  // namespace morvick
