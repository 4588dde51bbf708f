/*
 * Checks how decoded records are turned into RGBA pictures at the three depths, and when value 0
 * is shown as transparent. Records are built by hand, so neither a database nor compression is
 * involved. The colours are also sent back through the converter's own reduction, which ties the
 * two directions together: a change to either colour mapping alone fails here.
 */
#include "inspect/picture_render.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/reduce_colours.h"

namespace morvick {
namespace {

// A decoded type-3 record of the depth: width units a row, the given bytes.
DecompressedRecord record_of(int depth, int32_t width_units, int32_t height,
                             std::vector<uint8_t> pixels) {
    DecompressedRecord record;
    record.output_mode = {false, static_cast<uint8_t>(depth), kTypeLzType3};
    record.width = width_units;
    record.height = height;
    // Only rgb565 takes two bytes a unit. The number of bytes passed in is not checked against
    // width and height, so a case has to supply the right amount itself.
    record.unit_size = depth == kRgb565 ? 2 : 1;
    record.pixels = std::move(pixels);
    return record;
}

// Reduces one row of colours (red, green, blue) with the converter's colour reduction.
std::vector<uint8_t> reduced_row(const std::vector<Rgb>& colours, int depth, bool use_alpha) {
    std::vector<uint8_t> pixels;
    // The reduction takes its bytes in the order blue, green, red, the reverse of Rgb.
    for (const Rgb& c : colours) pixels.insert(pixels.end(), {c[2], c[1], c[0]});
    const std::vector<uint8_t> alpha(colours.size(), 255);
    // Works in place and returns the new width in units, so the vector is cut to the bytes still
    // in use: 32 grey pixels leave 16 bytes.
    const int32_t width = reduce_colours(pixels.data(), alpha.data(),
                                         static_cast<int32_t>(colours.size()), 1, depth, use_alpha);
    pixels.resize(static_cast<size_t>(width) * (depth == kRgb565 ? 2 : 1));
    return pixels;
}

TEST(PictureRender, ColoursOfTheThreeDepths) {
    EXPECT_EQ(grey4_colour(0), (Rgb{255, 255, 255}));
    // Each grey step is 17 darker than white: 255 - 8 * 17 = 119.
    EXPECT_EQ(grey4_colour(8), (Rgb{119, 119, 119}));
    EXPECT_EQ(grey4_colour(15), (Rgb{0, 0, 0}));
    const std::pair<uint8_t, Rgb> cube[] = {
        {0, {255, 255, 255}}, {1, {255, 204, 255}},   {6, {255, 255, 204}}, {18, {204, 255, 255}},
        {107, {0, 0, 153}},   {108, {255, 255, 102}}, {215, {0, 0, 0}},     {216, {0, 0, 0}}};
    // A step of 1 darkens green by 51, a step of 18 red, and a step of 6 blue within each half of
    // 108. So 107 = 5 * 18 + 2 * 6 + 5 has red 0, blue 153 and green 0. Indexes past 215 show
    // black.
    for (const auto& [index, colour] : cube) EXPECT_EQ(cube_colour(index), colour) << int{index};
    EXPECT_EQ(rgb565_colour(0xF800), (Rgb{255, 0, 0}));
    EXPECT_EQ(rgb565_colour(0x07E0), (Rgb{0, 255, 0}));
    EXPECT_EQ(rgb565_colour(0x001F), (Rgb{0, 0, 255}));
    // The high bits are repeated in the low ones: red 16 of 31 gives 128 + 4 = 132, green 32 of 63
    // gives 128 + 2 = 130.
    EXPECT_EQ(rgb565_colour(0x8410), (Rgb{132, 130, 132}));
}

// Every colour shown reduces back to the value it was shown for, so the preview draws what
// the converter meant by each value.
TEST(PictureRender, ShownColoursReduceToTheirValues) {
    std::vector<Rgb> cube;
    for (int i = 0; i < 216; ++i) cube.push_back(cube_colour(static_cast<uint8_t>(i)));
    const std::vector<uint8_t> plain = reduced_row(cube, kIndexed8, false);
    const std::vector<uint8_t> alpha = reduced_row(cube, kIndexed8, true);
    for (int i = 0; i < 216; ++i) {
        EXPECT_EQ(plain[static_cast<size_t>(i)], i);
        // With alpha the index is stored inverted, so the 216 colours take the bytes 40 to 255 and
        // 0 stays free for transparent pixels.
        EXPECT_EQ(alpha[static_cast<size_t>(i)], 255 - i);
    }
    // Grey at the dither position without offset: the even columns of the first row.
    std::vector<Rgb> greys;
    for (int v = 0; v < 16; ++v) {
        greys.push_back(grey4_colour(static_cast<uint8_t>(v)));
        // A black filler in each odd column keeps grey v at the even column 2 * v. Two pixels
        // share a byte, the left one in the high half, so v is found in byte v.
        greys.push_back({0, 0, 0});
    }
    const std::vector<uint8_t> packed = reduced_row(greys, kGrey4, false);
    for (int v = 0; v < 16; ++v) EXPECT_EQ(packed[static_cast<size_t>(v)] >> 4, v);
}

TEST(PictureRender, RendersRowsAndTransparency) {
    // grey4, 2 units = 4 pixels a row, two rows; corners 0.
    const DecompressedRecord grey = record_of(kGrey4, 2, 2, {0x0F, 0x10, 0x08, 0x70});
    const RgbaPicture opaque = render_record(grey, AlphaChoice::off);
    ASSERT_EQ(opaque.width, 4);
    ASSERT_EQ(opaque.height, 2);
    EXPECT_FALSE(opaque.transparent);
    EXPECT_EQ(opaque.pixel(0, 0)[0], 255);
    EXPECT_EQ(opaque.pixel(1, 0)[0], 0);
    // The second byte, 0x10, holds pixels 1 and 0 of this row: 255 - 17 = 238.
    EXPECT_EQ(opaque.pixel(2, 0)[0], 238);
    EXPECT_EQ(opaque.pixel(1, 1)[0], 119);
    EXPECT_EQ(opaque.pixel(0, 0)[3], 255);
    // All four corners are 0, so the rule takes the record as transparent: pixels of value 0 get
    // alpha 0 and the others keep 255.
    const RgbaPicture cut_out = render_record(grey, AlphaChoice::automatic);
    EXPECT_TRUE(cut_out.transparent);
    EXPECT_EQ(cut_out.pixel(0, 0)[3], 0);
    EXPECT_EQ(cut_out.pixel(3, 0)[3], 0);
    EXPECT_EQ(cut_out.pixel(1, 0)[3], 255);

    // indexed8 with transparency: a stored byte b is the index 255 - b.
    const DecompressedRecord sprite = record_of(kIndexed8, 2, 1, {0, 255 - 107});
    const RgbaPicture shown = render_record(sprite, AlphaChoice::on);
    EXPECT_EQ(shown.pixel(0, 0)[3], 0);
    // The stored byte is 255 - 107 = 148, which must be turned back into 107 before the colour is
    // looked up.
    EXPECT_EQ((Rgb{shown.pixel(1, 0)[0], shown.pixel(1, 0)[1], shown.pixel(1, 0)[2]}),
              cube_colour(107));

    // rgb565, high byte first.
    const DecompressedRecord colour = record_of(kRgb565, 2, 1, {0xF8, 0x00, 0x00, 0x1F});
    const RgbaPicture rgb = render_record(colour, AlphaChoice::off);
    ASSERT_EQ(rgb.width, 2);
    EXPECT_EQ(rgb.pixel(0, 0)[0], 255);
    EXPECT_EQ(rgb.pixel(1, 0)[2], 255);
}

TEST(PictureRender, TheAutomaticAlphaRule) {
    struct Case {
        const char* name;
        DecompressedRecord record;
        bool transparent;
    };
    // In indexed8 a byte above 215 proves alpha whatever the corners are, and one from 1 to 39
    // rules it out. Bytes from 40 to 215 occur in both kinds, so there the corners decide. At the
    // other two depths the corners alone settle these cases.
    const Case cases[] = {
        {"grey4, four corners 0", record_of(kGrey4, 2, 2, {0x05, 0x50, 0x05, 0x50}), true},
        {"grey4, the last column's low nibble not 0",
         record_of(kGrey4, 2, 2, {0x05, 0x51, 0x05, 0x50}), false},
        {"indexed8, a byte only alpha pictures store", record_of(kIndexed8, 2, 2, {0, 250, 0, 240}),
         true},
        {"indexed8, corners 0 but a byte alpha pictures never store",
         record_of(kIndexed8, 3, 2, {0, 39, 0, 0, 40, 0}), false},
        {"indexed8, corners 0 and bytes both kinds may store",
         record_of(kIndexed8, 3, 2, {0, 40, 0, 0, 215, 0}), true},
        {"rgb565, a black corner is a colour", record_of(kRgb565, 2, 1, {0, 0, 0x12, 0x34}), false},
        {"rgb565, all corners 0", record_of(kRgb565, 1, 2, {0, 0, 0, 0}), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(record_looks_transparent(c.record), c.transparent) << c.name;
        EXPECT_EQ(render_record(c.record, AlphaChoice::automatic).transparent, c.transparent)
            << c.name;
        // An explicit choice overrides the rule in both directions.
        EXPECT_FALSE(render_record(c.record, AlphaChoice::off).transparent) << c.name;
        EXPECT_TRUE(render_record(c.record, AlphaChoice::on).transparent) << c.name;
    }
}

TEST(PictureRender, RecordsWithoutAPictureRenderNothing) {
    DecompressedRecord failed = record_of(kIndexed8, 2, 2, {});
    failed.error = RecordError::truncated;
    EXPECT_EQ(render_record(failed, AlphaChoice::on).width, 0);
    // 5 is none of the three depths, so the bytes have no meaning as pixels and the result is an
    // empty picture.
    EXPECT_EQ(render_record(record_of(5, 2, 1, {1, 2}), AlphaChoice::off).width, 0);
    EXPECT_EQ(render_record(record_of(kIndexed8, 0, 0, {}), AlphaChoice::off).width, 0);
}

}  // namespace
}  // namespace morvick
