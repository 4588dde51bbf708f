#include "image/reduce_colours.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace morvick {
namespace {

struct Rgb {
    uint8_t red, green, blue;
};

// A 4 x 2 picture of one colour and one alpha value, blue-green-red as the reduction reads
// it, so that every dither position occurs: p = 0, 1 in row 0 and 2, 3 in row 1.
struct Picture {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> alpha;
};

Picture uniform_picture(Rgb colour, uint8_t alpha_value) {
    Picture picture;
    for (int n = 0; n < 8; ++n) {
        picture.pixels.insert(picture.pixels.end(), {colour.blue, colour.green, colour.red});
        picture.alpha.push_back(alpha_value);
    }
    return picture;
}

// The values at the dither positions 0, 1, 2, 3 (row 0 columns 0 and 1, row 1 columns 0, 1).
std::array<int, 4> grey4_values(Rgb colour, std::optional<uint8_t> alpha) {
    Picture picture = uniform_picture(colour, alpha.value_or(0));
    const int32_t width = reduce_colours(picture.pixels.data(), picture.alpha.data(), 4, 2, kGrey4,
                                         alpha.has_value());
    EXPECT_EQ(width, 2);
    const uint8_t* rows = picture.pixels.data();
    return {rows[0] >> 4, rows[0] & 15, rows[2] >> 4, rows[2] & 15};
}

std::array<int, 4> indexed8_values(Rgb colour, std::optional<uint8_t> alpha) {
    Picture picture = uniform_picture(colour, alpha.value_or(0));
    const int32_t width = reduce_colours(picture.pixels.data(), picture.alpha.data(), 4, 2,
                                         kIndexed8, alpha.has_value());
    EXPECT_EQ(width, 4);
    const uint8_t* rows = picture.pixels.data();
    return {rows[0], rows[1], rows[4], rows[5]};
}

int rgb565_value(Rgb colour, std::optional<uint8_t> alpha) {
    Picture picture = uniform_picture(colour, alpha.value_or(0));
    const int32_t width = reduce_colours(picture.pixels.data(), picture.alpha.data(), 4, 2, kRgb565,
                                         alpha.has_value());
    EXPECT_EQ(width, 4);
    // Every pixel of a uniform picture gets the same value; check all eight agree.
    const int first = picture.pixels[0] * 256 + picture.pixels[1];
    for (int n = 1; n < 8; ++n)
        EXPECT_EQ(picture.pixels[2 * n] * 256 + picture.pixels[2 * n + 1], first) << "pixel " << n;
    return first;
}

TEST(ReduceColours, PixelTableByDepthAndDitherPosition) {
    struct Case {
        Rgb colour;
        std::optional<uint8_t> alpha;  // none: no alpha plane
        std::array<int, 4> grey4;
        std::array<int, 4> indexed8;
        int rgb565;
    };
    const Case cases[] = {
        {{255, 255, 255}, std::nullopt, {0, 0, 0, 0}, {0, 0, 0, 0}, 0xFFFF},
        {{255, 255, 255}, 255, {1, 1, 1, 1}, {255, 255, 255, 255}, 0xFFFF},
        {{0, 0, 0}, std::nullopt, {15, 15, 15, 15}, {215, 215, 215, 215}, 0x0000},
        {{0, 0, 0}, 255, {15, 15, 15, 15}, {40, 40, 40, 40}, 0x0001},
        {{128, 128, 128}, std::nullopt, {7, 7, 7, 7}, {50, 165, 165, 50}, 0x8410},
        {{127, 127, 127}, std::nullopt, {8, 7, 7, 7}, {50, 165, 165, 50}, 0x8410},
        {{255, 0, 0}, std::nullopt, {11, 10, 10, 10}, {125, 125, 125, 125}, 0xF800},
        // Alpha 247 is transparent, 248 opaque, at every depth.
        {{90, 180, 30}, 247, {0, 0, 0, 0}, {0, 0, 0, 0}, 0x0000},
        {{255, 255, 255}, 247, {0, 0, 0, 0}, {0, 0, 0, 0}, 0x0000},
        {{255, 255, 255}, 248, {1, 1, 1, 1}, {255, 255, 255, 255}, 0xFFFF},
        {{0, 0, 0}, 248, {15, 15, 15, 15}, {40, 40, 40, 40}, 0x0001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "rgb " << int{c.colour.red} << "," << int{c.colour.green} << ","
                     << int{c.colour.blue} << " alpha " << (c.alpha ? int{*c.alpha} : -1));
        EXPECT_EQ(grey4_values(c.colour, c.alpha), c.grey4);
        EXPECT_EQ(indexed8_values(c.colour, c.alpha), c.indexed8);
        EXPECT_EQ(rgb565_value(c.colour, c.alpha), c.rgb565);
    }
}

TEST(ReduceColours, CubeIndicesOfTheColourExamples) {
    struct Case {
        Rgb colour;
        int index;
    };
    const Case cases[] = {
        {{255, 255, 255}, 0}, {{255, 204, 255}, 1},   {{255, 255, 204}, 6}, {{204, 255, 255}, 18},
        {{0, 0, 153}, 107},   {{255, 255, 102}, 108}, {{0, 0, 0}, 215},
    };
    for (const Case& c : cases) {
        // Position 0 carries no dither offset.
        EXPECT_EQ(indexed8_values(c.colour, std::nullopt)[0], c.index)
            << int{c.colour.red} << "," << int{c.colour.green} << "," << int{c.colour.blue};
    }
}

// The cube index straight from its definition: a level per channel, then the palette order.
int reference_cube_index(int red, int green, int blue, int offset) {
    const int r = (255 - red + offset) / 51;
    const int g = (255 - green + offset) / 51;
    const int b = (255 - blue + offset) / 51;
    return 18 * r + 6 * b + g + (b >= 3 ? 90 : 0);
}

TEST(ReduceColours, Indexed8MatchesItsDefinitionForEveryChannelValue) {
    const int offsets[4] = {0, 26, 38, 13};
    // A 4 x 2 picture covers the four dither positions; every red and green value meets a
    // spread of blue values.
    for (int red = 0; red < 256; ++red) {
        for (int green = 0; green < 256; ++green) {
            const int blue = (red * 7 + green * 13) % 256;
            Picture picture =
                uniform_picture({static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                                 static_cast<uint8_t>(blue)},
                                static_cast<uint8_t>(green % 2 == 0 ? 255 : 248));
            const bool use_alpha = red % 2 == 0;
            reduce_colours(picture.pixels.data(), picture.alpha.data(), 4, 2, kIndexed8, use_alpha);
            const int at[4] = {0, 1, 4, 5};
            for (int p = 0; p < 4; ++p) {
                const int index = reference_cube_index(red, green, blue, offsets[p]);
                ASSERT_EQ(picture.pixels[at[p]], use_alpha ? 255 - index : index)
                    << red << "," << green << "," << blue << " at position " << p;
            }
        }
    }
}

TEST(ReduceColours, RowsPackEvenColumnsIntoHighNibbles) {
    // One row of 160 pixels, alternating white and black: grey4 gives 80 bytes 0x0F.
    std::vector<uint8_t> pixels;
    for (int c = 0; c < 160; ++c) {
        const uint8_t v = c % 2 == 0 ? 255 : 0;
        pixels.insert(pixels.end(), {v, v, v});
    }
    std::vector<uint8_t> copy = pixels;
    ASSERT_EQ(reduce_colours(copy.data(), nullptr, 160, 1, kGrey4, false), 80);
    EXPECT_EQ(std::vector<uint8_t>(copy.begin(), copy.begin() + 80),
              std::vector<uint8_t>(80, 0x0F));
    copy = pixels;
    EXPECT_EQ(reduce_colours(copy.data(), nullptr, 160, 1, kIndexed8, false), 160);
    copy = pixels;
    EXPECT_EQ(reduce_colours(copy.data(), nullptr, 160, 1, kRgb565, false), 160);
}

TEST(ReduceColours, RowsFollowEachOtherWithoutGaps) {
    // Two rows of 4: row 0 white, row 1 black. Row 1 starts right after row 0's output bytes.
    std::vector<uint8_t> pixels(24, 255);
    std::fill(pixels.begin() + 12, pixels.end(), 0);
    std::vector<uint8_t> copy = pixels;
    reduce_colours(copy.data(), nullptr, 4, 2, kGrey4, false);
    EXPECT_EQ(std::vector<uint8_t>(copy.begin(), copy.begin() + 4),
              (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xFF}));
    copy = pixels;
    reduce_colours(copy.data(), nullptr, 4, 2, kRgb565, false);
    EXPECT_EQ(std::vector<uint8_t>(copy.begin(), copy.begin() + 16),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0,
                                    0, 0, 0}));
}

TEST(ReduceColours, ReadsBlueGreenRedOrder) {
    // Pure blue in the first byte: rgb565 0x001F, not 0xF800.
    std::vector<uint8_t> pixels = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
    reduce_colours(pixels.data(), nullptr, 4, 1, kRgb565, false);
    EXPECT_EQ(pixels[0], 0x00);
    EXPECT_EQ(pixels[1], 0x1F);
}

}  // namespace
}  // namespace morvick
