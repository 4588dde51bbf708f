/*
 * Runs the same PNG stream through decoding and reduction twice, once plainly and once with
 * shrinking switched on beforehand, and requires equal results. The test builds one noise picture
 * per table row, encodes it, and repeats the pair of runs for several output modes. Each run has
 * its own decoder state, so the two share nothing but the input stream and the mode.
 */
#include "image/process_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/codec/record_format.h"
#include "tests/image/image_fixtures.h"

namespace morvick {
namespace {

// The reduced picture's size and bytes, from a stream decoded either whole or shrunk row by row
// as it is decoded.
struct Processed {
    DecodeStatus status = DecodeStatus::damaged;
    // Read back from the image after decoding, so it tells whether shrinking took place, not
    // whether it was asked for.
    bool shrunk = false;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bytes;
};

Processed process(const std::vector<uint8_t>& stream, OutputMode mode, bool shrink) {
    DecodeRun run;
    run.image = run.buffers.image_for(stream.data(), stream.size());
    // Must come before decode_png, since the rows are shrunk during decoding.
    if (shrink) shrink_while_decoding(run.image, mode);
    Processed out;
    out.status = decode_png(run.image);
    out.shrunk = run.image.shrunk;
    const ReducedImage reduced = process_picture(run.image, mode);
    out.width = reduced.width;
    out.height = reduced.height;
    // The cast comes first so that the whole product is computed in size_t rather than int32_t.
    const size_t count =
        static_cast<size_t>(reduced.width) * reduced.height * type3_unit_size(mode);
    // Copied out because run, with its buffers, ends when this function returns.
    out.bytes.assign(reduced.pixels, reduced.pixels + count);
    return out;
}

// Depth 8 keeps the noise samples as they are; the other depths rewrite them to fit.
PngPicture picture_of(int32_t width, int32_t height, PngColour colour, int depth, uint32_t seed) {
    PngPicture picture = noise_picture(width, height, colour, seed);
    if (depth == 16) {
        picture.bit_depth = 16;
        std::vector<uint8_t> wide;
        // PNG stores the high byte first, so sample 0x12 becomes 0x12ED. The two bytes always
        // differ, which would expose a mix-up between them.
        for (uint8_t s : picture.samples) wide.insert(wide.end(), {s, static_cast<uint8_t>(~s)});
        picture.samples = wide;
    } else if (depth < 8) {
        picture.bit_depth = depth;
        // Keeps each index inside the palette: at depth 4, 0xA7 becomes 7.
        for (uint8_t& s : picture.samples) s = static_cast<uint8_t>(s % (1 << depth));
        // Three bytes per entry: depth 4 gives 48 bytes, or 16 colours, the most a 4-bit index can
        // address.
        picture.palette.resize(3u << depth);
    }
    return picture;
}

// Shrinking the rows as they are decoded is a matter of speed only: every kind of picture, at
// every screen format, reduces to the same bytes as decoding it whole and shrinking after.
TEST(ProcessPicture, ShrinkingWhileDecodingGivesTheSameReducedPicture) {
    struct Case {
        const char* name;
        int32_t width, height;
        PngColour colour;
        int depth;
        bool interlaced;
        bool cut;  // the stream ends half-way: a damaged picture
        // Expected only of the run that asks for shrinking; the interlaced, cut and 801-wide
        // pictures must fall back to whole decoding.
        bool shrunk;
    };
    const Case cases[] = {
        {"truecolour 800 x 600", 800, 600, PngColour::rgb, 8, false, false, true},
        {"truecolour with alpha 800 x 600", 800, 600, PngColour::rgb_alpha, 8, false, false, true},
        {"palette 800 x 600", 800, 600, PngColour::palette, 8, false, false, true},
        {"palette 4-bit", 61, 37, PngColour::palette, 4, false, false, true},
        {"grey", 33, 17, PngColour::grey, 8, false, false, true},
        {"grey with alpha 16-bit", 33, 17, PngColour::grey_alpha, 16, false, false, true},
        {"truecolour 16-bit", 12, 11, PngColour::rgb, 16, false, false, true},
        {"one column", 1, 9, PngColour::rgb_alpha, 8, false, false, true},
        {"one row", 6, 1, PngColour::rgb, 8, false, false, true},
        {"interlaced with alpha", 47, 29, PngColour::rgb_alpha, 8, true, false, false},
        {"interlaced palette", 47, 29, PngColour::palette, 8, true, false, false},
        {"damaged", 200, 150, PngColour::rgb_alpha, 8, false, true, false},
        {"too large", 801, 10, PngColour::rgb, 8, false, false, false},
    };
    const uint8_t modes[] = {0x00, 0x10, 0x20, 0x80, 0x90};
    uint32_t seed = 1;
    for (const Case& c : cases) {
        std::vector<uint8_t> stream =
            png_stream(picture_of(c.width, c.height, c.colour, c.depth, seed++), c.interlaced);
        if (c.cut) stream.resize(stream.size() / 2);
        for (const uint8_t depth_and_scale : modes) {
            const OutputMode mode =
                OutputMode::of_byte(depth_and_scale).with_compression_type(kTypeLzType3);
            SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode.byte()));
            const Processed whole = process(stream, mode, false);
            const Processed shrunk = process(stream, mode, true);
            // Compared between the runs, not with a fixed status, so damaged input must also end
            // alike.
            EXPECT_EQ(shrunk.status, whole.status);
            EXPECT_EQ(shrunk.shrunk, c.shrunk);
            EXPECT_FALSE(whole.shrunk);
            EXPECT_EQ(shrunk.width, whole.width);
            EXPECT_EQ(shrunk.height, whole.height);
            EXPECT_EQ(shrunk.bytes, whole.bytes);
        }
    }
}

}  // namespace
}  // namespace morvick
