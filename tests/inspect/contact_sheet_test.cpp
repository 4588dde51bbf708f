#include "inspect/contact_sheet.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "image/decode_png.h"
#include "inspect/png_output.h"
#include "support/testing/temp_folder.h"

namespace morvick {
namespace {

// The transparent flag is set for an alpha of 0 alone. A test that edits alpha bytes afterwards
// has to set the flag itself where it matters, as the PNG test does.
RgbaPicture solid(int32_t width, int32_t height, Rgb colour, uint8_t alpha = 255) {
    RgbaPicture picture;
    picture.width = width;
    picture.height = height;
    for (int32_t n = 0; n < width * height; ++n) {
        picture.rgba.insert(picture.rgba.end(), {colour[0], colour[1], colour[2], alpha});
    }
    picture.transparent = alpha == 0;
    return picture;
}

Rgb colour_at(const RgbaPicture& picture, int32_t x, int32_t y) {
    const uint8_t* p = picture.pixel(x, y);
    return {p[0], p[1], p[2]};
}

TEST(ContactSheet, ThumbnailsShrinkByAWholeFactorIntoTheBox) {
    struct Case {
        int32_t width, height, thumbnail_width, thumbnail_height;
    };
    // One factor serves both sides, the smallest that makes the picture fit, and a partial block
    // at the edge still gives a pixel. For 161x10 a factor of 2 would leave 81 columns, so it is
    // 3: 161 / 3 and 10 / 3 round up to 54 and 4.
    const Case cases[] = {{160, 120, 80, 60}, {320, 240, 80, 60}, {30, 20, 30, 20},
                          {161, 10, 54, 4},   {8, 240, 2, 60},    {1, 1, 1, 1}};
    for (const Case& c : cases) {
        const RgbaPicture thumbnail = make_thumbnail(solid(c.width, c.height, {10, 20, 30}));
        EXPECT_EQ(thumbnail.width, c.thumbnail_width) << c.width << "x" << c.height;
        EXPECT_EQ(thumbnail.height, c.thumbnail_height) << c.width << "x" << c.height;
        EXPECT_EQ(colour_at(thumbnail, 0, 0), (Rgb{10, 20, 30}));
    }
}

TEST(ContactSheet, ThumbnailPixelsAverageTheirBlockOverTheCheckerboard) {
    // At 160 pixels wide the factor is 2, so the two rows shrink to one and a block is 2x2. Block
    // 0 averages (255 + 255 + 0 + 0) / 4 = 127.5, which must round up to 128.
    RgbaPicture picture = solid(160, 2, {0, 0, 0});
    // Block 0: two white and two black pixels; block 1 fully transparent.
    for (int32_t x : {0, 1}) std::fill_n(picture.pixel(x, 0), 3, 255);
    // The transparent flag stays false here, so the thumbnail has to go by the alpha bytes
    // themselves.
    for (int32_t y : {0, 1}) {
        for (int32_t x : {2, 3}) picture.pixel(x, y)[3] = 0;
    }
    const RgbaPicture thumbnail = make_thumbnail(picture);
    ASSERT_EQ(thumbnail.width, 80);
    EXPECT_EQ(colour_at(thumbnail, 0, 0), (Rgb{128, 128, 128}));
    // The checkerboard's light square shows through the transparent block.
    EXPECT_EQ(colour_at(thumbnail, 1, 0), (Rgb{236, 236, 236}));
    EXPECT_EQ(thumbnail.pixel(1, 0)[3], 255);
}

TEST(ContactSheet, CellsInRowsOfTwentyWithTheirNumbers) {
    std::vector<std::optional<RgbaPicture>> thumbnails(23);
    for (size_t i = 0; i < thumbnails.size(); ++i) {
        if (i != 21) thumbnails[i] = make_thumbnail(solid(160, 120, {0, 0, 255}));
    }
    const RgbaPicture sheet = compose_contact_sheet(thumbnails);
    // 20 cells of 86 pixels and a margin across, 2 rows of 80 and a margin down.
    EXPECT_EQ(sheet.width, 20 * 86 + 6);
    EXPECT_EQ(sheet.height, 2 * 80 + 6);
    EXPECT_EQ(colour_at(sheet, 6 + 40, 6 + 30), (Rgb{0, 0, 255}));
    // Picture 21, missing, is the second cell of the second row: a red outline, no picture.
    const int32_t left = 6 + 86;
    const int32_t top = 6 + 80;
    EXPECT_EQ(colour_at(sheet, left, top + 30), (Rgb{220, 40, 40}));
    EXPECT_NE(colour_at(sheet, left + 40, top + 10), (Rgb{0, 0, 255}));
    // Its number "21" is drawn under it, centred: the top row of a 2 is three pixels wide.
    const int32_t number_left = left + (80 - number_width(21, 2)) / 2;
    EXPECT_EQ(number_width(21, 2), 14);
    // At scale 2 a font pixel covers 2x2. The top bar of the 2 spans offsets 0 to 5 in rows 63 and
    // 64; row 65 belongs to the next font row, where the left pixel is background.
    EXPECT_EQ(colour_at(sheet, number_left, top + 63), (Rgb{240, 240, 240}));
    EXPECT_EQ(colour_at(sheet, number_left + 5, top + 63), (Rgb{240, 240, 240}));
    EXPECT_EQ(colour_at(sheet, number_left, top + 65), (Rgb{48, 48, 48}));
}

TEST(ContactSheet, DigitsOfTheFont) {
    RgbaPicture picture = solid(16, 5, {0, 0, 0});
    draw_number(picture, 0, 0, 1047, 1, {255, 255, 255});
    EXPECT_EQ(number_width(1047, 1), 15);
    // Digits are three columns wide with an empty one between: 4 * 3 + 3 = 15. The sixteenth
    // column must stay untouched, which the added "." checks.
    const char* const expected[] = {".#..###.#.#.###", "##..#.#.#.#...#", ".#..#.#.###...#",
                                    ".#..#.#...#...#", "###.###...#...#"};
    for (int32_t y = 0; y < 5; ++y) {
        std::string row;
        for (int32_t x = 0; x < 16; ++x) row += colour_at(picture, x, y)[0] == 255 ? '#' : '.';
        EXPECT_EQ(row, std::string(expected[y]) + ".") << "row " << y;
    }
}

// The PNG files read back with the converter's own decoder give the pixels written.
TEST(PngOutput, WrittenFilesDecodeToThePicture) {
    TempFolder folder;
    RgbaPicture picture = solid(7, 3, {0, 0, 0});
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 7; ++x) {
            uint8_t* p = picture.pixel(x, y);
            p[0] = static_cast<uint8_t>(30 * x);
            p[1] = static_cast<uint8_t>(80 * y);
            p[2] = static_cast<uint8_t>(x + y);
        }
    }
    // This pixel is n = 1 * 7 + 4 = 11 below. Its colour must survive in both files, and its alpha
    // in the file written with the flag set.
    picture.pixel(4, 1)[3] = 0;
    for (bool transparent : {false, true}) {
        picture.transparent = transparent;
        const std::string path = folder.file(transparent ? "alpha.png" : "plain.png");
        ASSERT_TRUE(write_png_file(path, picture));
        const std::vector<uint8_t> stream = read_file_bytes(path);
        PictureBuffers buffers;
        DecodedImage image = buffers.image_for(stream.data(), stream.size());
        ASSERT_EQ(decode_png(image), DecodeStatus::decoded);
        ASSERT_EQ(image.width, 7);
        ASSERT_EQ(image.height, 3);
        EXPECT_EQ(image.kind, transparent ? ColourKind::rgb_alpha : ColourKind::rgb);
        for (int32_t n = 0; n < 21; ++n) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(image.pixels[3 * n + c], picture.rgba[4 * static_cast<size_t>(n) + c]);
            }
            if (transparent) {
                EXPECT_EQ(image.alpha[n], picture.rgba[4 * static_cast<size_t>(n) + 3]);
            }
        }
    }
    EXPECT_FALSE(write_png_file(folder.file("none.png"), RgbaPicture{}));
    EXPECT_FALSE(write_png_file(folder.file("no/such/folder.png"), picture));
}

// A title is a line of its own above the cells, which move down by its height.
TEST(ContactSheet, TheTitleLineStandsAboveTheCells) {
    std::vector<std::optional<RgbaPicture>> thumbnails(2);
    thumbnails[0] = make_thumbnail(solid(160, 120, {0, 0, 255}));
    const RgbaPicture plain = compose_contact_sheet(thumbnails);
    const RgbaPicture titled = compose_contact_sheet(thumbnails, "Qa");
    EXPECT_EQ(titled.width, plain.width);
    EXPECT_EQ(titled.height, plain.height + 16);
    // The top row of a Q is its middle pixel; a lower-case letter is drawn as a capital.
    EXPECT_EQ(colour_at(titled, 6, 6), (Rgb{48, 48, 48}));
    EXPECT_EQ(colour_at(titled, 6 + 2, 6), (Rgb{240, 240, 240}));
    EXPECT_EQ(colour_at(titled, 6 + 8 + 2, 6), (Rgb{240, 240, 240}));  // the A
    EXPECT_EQ(colour_at(titled, 6 + 40, 16 + 6 + 30), (Rgb{0, 0, 255}));
    EXPECT_EQ(text_width("Qa", 2), 14);
    // A title longer than the sheet is cut where the sheet ends.
    const RgbaPicture long_title = compose_contact_sheet(thumbnails, std::string(100, 'M'));
    EXPECT_EQ(long_title.width, plain.width);
}

}  // namespace
}  // namespace morvick
