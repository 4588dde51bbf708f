#pragma once

// The one way pictures become PNG streams in memory: the preview's pictures and the sample
// game's both go through write_png_stream, which drives the PNG library and keeps its error
// handling (long jumps, which no object with a destructor may cross) inside.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace morvick {

// The IHDR colour types.
enum class PngColourType : uint8_t {
    grey = 0,
    rgb = 2,
    palette = 3,
    grey_alpha = 4,
    rgb_alpha = 6,
};

// A tRNS colour of a grey or truecolour picture (grey uses red as its level).
struct PngTransparentColour {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
};

// What the stream says and how it is written.
struct PngLayout {
    int32_t width = 0;
    int32_t height = 0;
    int bit_depth = 8;  // 1, 2, 4, 8 or 16, as the colour type allows
    PngColourType colour = PngColourType::rgb;
    bool interlaced = false;    // Adam7
    int compression_level = 6;  // zlib level 0 to 9
    bool filters = true;        // false: every row unfiltered
    // The rows hold four bytes a pixel, of which the fourth is dropped (an RGB picture kept
    // as RGBA in memory).
    bool drop_fourth_byte = false;
    // Palette pictures: RGB triples, at most 256 of them, and the alpha of the first entries
    // (a tRNS chunk when not empty).
    std::span<const uint8_t> palette;
    std::span<const uint8_t> palette_alpha;
    // Grey and truecolour pictures: a tRNS chunk naming one transparent colour.
    const PngTransparentColour* transparent_colour = nullptr;
    // Bytes to reserve for the stream up front.
    size_t expected_size = 0;
};

// The PNG stream of the picture whose rows (height of them, each as the layout says, packed
// below 8 bits) are given; empty when the library refuses the layout or memory runs out.
std::vector<uint8_t> write_png_stream(const PngLayout& layout, std::span<uint8_t* const> rows);

}  // namespace morvick
