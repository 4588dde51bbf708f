#pragma once

// A decoded image record as the handheld's screen shows it, in 8-bit red, green, blue and
// alpha.

#include <array>
#include <cstdint>
#include <vector>

#include "image/codec/decompress_image.h"

namespace morvick {

// Whether the value 0 of a record stands for a transparent pixel. A record does not say:
// the colour reduction gives 0 only to transparent pixels when the picture had an alpha
// plane, and uses 0 as a colour (white in grey4 and indexed8, black in rgb565) otherwise.
enum class AlphaChoice { automatic, on, off };

// Eight-bit rows of four bytes a pixel (red, green, blue, alpha), rows without gaps.
struct RgbaPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
    bool transparent = false;  // some pixel has alpha 0; all others have 255

    uint8_t* pixel(int32_t x, int32_t y) {
        return rgba.data() +
               4 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x));
    }
    const uint8_t* pixel(int32_t x, int32_t y) const {
        return rgba.data() +
               4 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x));
    }
};

using Rgb = std::array<uint8_t, 3>;

// grey4: 0 white to 15 black in 16 even steps.
Rgb grey4_colour(uint8_t value);
// indexed8: the 216-colour cube, 0 white to 215 black; indices past the cube, which the
// colour reduction never writes, are drawn black.
Rgb cube_colour(uint8_t index);
// rgb565: each channel widened to 8 bits by repeating its top bits.
Rgb rgb565_colour(uint16_t value);

// The value of the pixel at (x, y): a grey level, a stored indexed8 byte or an rgb565 word.
uint32_t pixel_value(const DecompressedRecord& record, int32_t x, int32_t y);

// The rule of AlphaChoice::automatic. Transparent when the values can only come from a
// picture with an alpha plane (an indexed8 byte of 216 or more: opaque pixels of such a
// picture store 255 - index); otherwise transparent when no value rules an alpha plane out
// (an indexed8 byte from 1 to 39) and all four corner pixels hold 0, the ground of a
// figure cut out of its background.
bool record_looks_transparent(const DecompressedRecord& record);

// Renders a decoded record of depth grey4, indexed8 or rgb565 (the caller checks the depth
// with renderable_depth). With transparency, value 0 has alpha 0 and an indexed8 byte b
// stands for the index 255 - b.
RgbaPicture render_record(const DecompressedRecord& record, AlphaChoice alpha);
bool renderable_depth(const DecompressedRecord& record);

}  // namespace morvick
