// Every record the coders write decodes back to its picture.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "image/codec/compress_image.h"
#include "image/codec/decompress_image.h"
#include "image/codec/record_format.h"
#include "support/reference/compress_reference.h"

namespace morvick {
namespace {

using reference::Content;
using reference::make_picture;
using reference::TestPicture;

// Compresses into a buffer of kRecordBufferSize bytes, then shrinks it to the length the coder
// reports, because the decoder refuses surplus bytes behind a complete picture. A caller that
// passes no pointer for over does not learn whether the record was cut at the limit.
std::vector<uint8_t> compressed(const ReducedImage& image, bool* over = nullptr) {
    std::vector<uint8_t> buffer(kRecordBufferSize);
    const CompressedRecord r = compress_image(image, buffer);
    if (over != nullptr) *over = r.over_limit;
    buffer.resize(static_cast<size_t>(r.length));
    return buffer;
}

// The bytes a record of the type covers: types 0 to 2 take width x height bytes, also of a
// picture with 2-byte units.
std::vector<uint8_t> covered(const TestPicture& p, int type) {
    // A 7 x 5 picture with 2-byte units has 70 bytes: type 3 must give back all of them, the other
    // types only the first 35.
    if (type == kTypeLzType3) return p.pixels;
    return {p.pixels.begin(), p.pixels.begin() + int64_t{p.width} * p.height};
}

// All sizes here have an even width and fewer than 256 rows, since the first test decodes without
// being told the size. Each picture gets a seed of its own.
std::vector<TestPicture> pictures() {
    std::vector<TestPicture> all;
    uint32_t seed = 100;
    for (Content content :
         {Content::gradient, Content::flat, Content::noise, Content::scene, Content::sprite}) {
        for (int depth = 0; depth < 3; ++depth) {
            all.push_back(make_picture(content, depth, 160, 120, seed++));
            all.push_back(make_picture(content, depth, 320, 240, seed++, true));
            all.push_back(make_picture(content, depth, 24, 10, seed++));
        }
    }
    // Narrow rows change which row entries of type 3 point back: on a 2-unit row, one row up and
    // one unit right is still one unit back, while three units right points forward.
    for (int width_px : {2, 4, 6, 10, 22, 44}) {
        all.push_back(make_picture(Content::scene, 1, width_px, 9, seed++));
        all.push_back(make_picture(Content::noise, 2, width_px, 5, seed++));
    }
    return all;
}

TEST(DecompressRoundTrip, EveryTypeDecodesToThePicture) {
    for (const TestPicture& picture : pictures()) {
        for (int type = 0; type < kCompressionTypes; ++type) {
            SCOPED_TRACE(picture.name + " type " + std::to_string(type));
            ReducedImage image = picture.image();
            image.output_mode = image.output_mode.with_compression_type(static_cast<uint8_t>(type));
            bool over = false;
            const std::vector<uint8_t> record = compressed(image, &over);
            // No size is passed, so the width and height checked below come from the record
            // itself.
            const DecompressedRecord back = decompress_image(record);
            if (over) {
                // Cut at the limit: the decoder finds the picture incomplete.
                EXPECT_EQ(back.error, RecordError::truncated);
                continue;
            }
            ASSERT_TRUE(back.ok()) << static_cast<int>(back.error);
            EXPECT_EQ(back.output_mode, image.output_mode);
            EXPECT_EQ(back.width, picture.width);
            EXPECT_EQ(back.height, picture.height);
            // The unit size depends on the record type as well as the depth: types 0 to 2 report 1
            // even for an RGB565 picture, in line with covered().
            const bool two_byte_units = type == kTypeLzType3 && image.output_mode.depth == kRgb565;
            EXPECT_EQ(back.unit_size, two_byte_units ? 2 : 1);
            EXPECT_TRUE(back.pixels == covered(picture, type));
        }
    }
}

TEST(DecompressRoundTrip, SizesTheHeaderCannotHold) {
    // Odd widths and 256 rows or more decode with the size given.
    std::mt19937 rng(5);
    for (const auto& [width, height, unit] : {std::tuple{1, 1, 1},
                                              {1, 1, 2},
                                              {3, 7, 1},
                                              {7, 5, 2},
                                              {21, 4, 1},
                                              {23, 9, 2},
                                              {45, 6, 1},
                                              {3, 300, 1},
                                              {161, 3, 2}}) {
        TestPicture p;
        p.width = width;
        p.height = height;
        // The raw type is only a start value; the loop over the types replaces it in each image.
        p.mode = OutputMode{false, unit == 2 ? kRgb565 : kIndexed8, kTypeRaw}.byte();
        for (int i = 0; i < width * height * unit; ++i) {
            // Only the values 0 to 2 occur, so short repeats and literals alternate often. The
            // fixed seed gives the same bytes on every run.
            p.pixels.push_back(static_cast<uint8_t>(rng() % 3));
        }
        for (int type = 0; type < kCompressionTypes; ++type) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " type " +
                         std::to_string(type));
            ReducedImage image = p.image();
            image.output_mode = image.output_mode.with_compression_type(static_cast<uint8_t>(type));
            // The over-limit flag is not asked for: the largest picture here has 161 x 3 x 2 = 966
            // bytes, and a cut record would fail the next assertion.
            const DecompressedRecord back = decompress_image(compressed(image), width, height);
            ASSERT_TRUE(back.ok()) << static_cast<int>(back.error);
            EXPECT_TRUE(back.pixels == covered(p, type));
        }
    }
}

TEST(DecompressRoundTrip, PicturesWithoutUnitsDecodeToNothing) {
    const std::vector<uint8_t> none;
    for (int type = 0; type < kCompressionTypes; ++type) {
        ReducedImage image;
        image.pixels = none.data();
        image.width = 0;
        image.height = 0;
        image.output_mode =
            OutputMode{false, kIndexed8}.with_compression_type(static_cast<uint8_t>(type));
        const DecompressedRecord back = decompress_image(compressed(image));
        // This check has to stand beside the one for empty pixels, because a refused record also
        // comes back without pixels.
        ASSERT_TRUE(back.ok()) << type;
        EXPECT_TRUE(back.pixels.empty());
    }
}

}  // namespace
}  // namespace morvick
