#include "support/sample_game/sample_png.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/image/image_fixtures.h"

namespace morvick {
namespace {

TEST(SamplePng, PadsAStreamToAnExactLengthThatStillDecodes) {
    const PngPicture picture = noise_picture(12, 9, PngColour::rgb_alpha, 3);
    const std::vector<uint8_t> plain = png_stream(picture);
    for (const size_t extra : {size_t{12}, size_t{13}, size_t{1000}, size_t{70001}}) {
        SCOPED_TRACE(extra);
        std::vector<uint8_t> padded = plain;
        ASSERT_TRUE(pad_png_to(padded, plain.size() + extra));
        EXPECT_EQ(padded.size(), plain.size() + extra);
        DecodeRun run;
        ASSERT_EQ(run.decode(padded), DecodeStatus::decoded);
        std::vector<uint8_t> rgb;
        for (size_t n = 0; n < picture.samples.size(); n += 4)
            rgb.insert(rgb.end(), picture.samples.begin() + n, picture.samples.begin() + n + 3);
        EXPECT_EQ(run.pixels(), rgb);
    }
    std::vector<uint8_t> unchanged = plain;
    EXPECT_FALSE(pad_png_to(unchanged, plain.size() + 11));
    EXPECT_EQ(unchanged, plain);
    // The padding option of the encoder gives the same stream as padding afterwards.
    PngOptions options;
    options.compression_level = 1;
    options.private_chunk_size = 50;
    std::vector<uint8_t> padded = plain;
    ASSERT_TRUE(pad_png_to(padded, plain.size() + 62));
    EXPECT_EQ(encode_png(picture, options), padded);
}

TEST(SamplePng, ChunksPiecesAndRefusals) {
    // The CRC of an empty IEND chunk is the constant every PNG stream ends with.
    EXPECT_EQ(png_chunk("IEND", {}),
              (std::vector<uint8_t>{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
    const std::vector<uint8_t> stream = png_stream(noise_picture(3, 3, PngColour::grey, 1));
    const std::vector<uint8_t> plain = png_as_piece(stream, false);
    const std::vector<uint8_t> complemented = png_as_piece(stream, true);
    ASSERT_EQ(plain.size(), stream.size() - 8);
    EXPECT_EQ(plain[0], 0x00);
    EXPECT_EQ(complemented[0], 0xFF);
    for (size_t n = 0; n < plain.size(); ++n) ASSERT_EQ(plain[n] ^ complemented[n], 0xFF);
    // libpng refuses a depth the colour type does not allow; so does the sample check.
    PngPicture bad = noise_picture(3, 3, PngColour::rgb, 1);
    bad.bit_depth = 4;
    EXPECT_TRUE(encode_png(bad).empty());
    bad = noise_picture(3, 3, PngColour::rgb, 1);
    bad.samples.pop_back();
    EXPECT_TRUE(encode_png(bad).empty());
}

}  // namespace
}  // namespace morvick
