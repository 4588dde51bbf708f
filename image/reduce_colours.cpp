#include "image/reduce_colours.h"

#include <cstddef>

namespace morvick {

namespace {

// Dither offsets by position p = 2 x (row mod 2) + (column mod 2): the pattern 0, 2, 3, 1
// in quarters of the quantisation step (the grey step 0x100000, the colour step 51).
constexpr uint32_t kGreyOffset[4] = {0, 0x80000, 0xC0000, 0x40000};
constexpr uint32_t kColourOffset[4] = {0, 26, 38, 13};

constexpr uint32_t kWhiteLuminance = 0xFF0000;

bool opaque(const uint8_t* alpha, size_t n, bool use_alpha) {
    return !use_alpha || alpha[n] >= kAlphaThreshold;
}

uint8_t grey_value(const uint8_t* bgr, uint32_t offset, bool use_alpha) {
    uint32_t luminance = 19595u * bgr[2] + 38470u * bgr[1] + 7471u * bgr[0] + offset;
    if (luminance > kWhiteLuminance) luminance = kWhiteLuminance;
    // With an alpha plane, opaque pixels take fifteen levels from 1 (white) to 15 (black),
    // so that 0 is left to the transparent ones.
    if (use_alpha) return static_cast<uint8_t>(15 - luminance / 0x120000u);
    return static_cast<uint8_t>(15 - (luminance >> 20));
}

int32_t reduce_grey4(uint8_t* pixels, const uint8_t* alpha, int32_t width, int32_t height,
                     bool use_alpha) {
    const int32_t row_width = (width + 1) / 2;
    const uint8_t* in = pixels;
    uint8_t* out = pixels;
    size_t n = 0;
    for (int32_t r = 0; r < height; ++r) {
        const uint32_t* offsets = kGreyOffset + 2 * (r % 2);
        uint8_t held = 0;
        for (int32_t c = 0; c < width; ++c, ++n, in += 3) {
            const uint8_t value = opaque(alpha, n, use_alpha)
                                      ? grey_value(in, offsets[c % 2], use_alpha)
                                      : uint8_t{0};
            if (c % 2 == 0) {
                held = value;
            } else {
                *out++ = static_cast<uint8_t>(held * 16 + value);
            }
        }
        // An odd width leaves its last pixel in the high nibble of a last byte.
        if (width % 2 != 0) *out++ = static_cast<uint8_t>(held * 16);
    }
    return row_width;
}

uint8_t cube_index(const uint8_t* bgr, uint32_t offset) {
    // Level 0 is the brightest of the six levels 255, 204, 153, 102, 51, 0.
    const uint32_t blue = (255u - bgr[0] + offset) / 51u;
    const uint32_t green = (255u - bgr[1] + offset) / 51u;
    const uint32_t red = (255u - bgr[2] + offset) / 51u;
    // The cube's order in the handheld's system palette: the three brighter blue levels first,
    // then the darker ones; green varies fastest, then blue, then red.
    uint32_t index = 18 * red + 6 * blue + green;
    if (blue >= 3) index += 90;
    return static_cast<uint8_t>(index);
}

int32_t reduce_indexed8(uint8_t* pixels, const uint8_t* alpha, int32_t width, int32_t height,
                        bool use_alpha) {
    const uint8_t* in = pixels;
    uint8_t* out = pixels;
    size_t n = 0;
    for (int32_t r = 0; r < height; ++r) {
        const uint32_t* offsets = kColourOffset + 2 * (r % 2);
        for (int32_t c = 0; c < width; ++c, ++n, in += 3) {
            const uint8_t index = cube_index(in, offsets[c % 2]);
            if (!use_alpha) {
                *out++ = index;
            } else {
                // Opaque pixels are stored complemented, which keeps 0 for transparency.
                *out++ = alpha[n] >= kAlphaThreshold ? static_cast<uint8_t>(255 - index) : 0;
            }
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
            return reduce_grey4(pixels, alpha, width, height, use_alpha);
        case kIndexed8:
            return reduce_indexed8(pixels, alpha, width, height, use_alpha);
        case kRgb565:
            return reduce_rgb565(pixels, alpha, width, height, use_alpha);
        default:
            return 0;
    }
}

}  // namespace morvick
