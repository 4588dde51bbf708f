// The library's coders against the plain step-by-step coders of compress_reference.h, on
// pictures made to exercise every search path: realistic content, small alphabets that make
// many entries tie, narrow rows, overlong records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "image/codec/compress_image.h"
#include "image/codec/record_format.h"
#include "support/reference/compress_reference.h"

namespace morvick {
namespace {

using reference::Content;
using reference::make_picture;
using reference::TestPicture;

// Random units drawn from `alphabet` values: with two or three values nearly every entry
// matches somewhere, so the first-longest rule decides almost every position.
TestPicture alphabet_picture(int width, int height, int unit, int alphabet, uint32_t seed) {
    std::mt19937 rng(seed);
    TestPicture p;
    p.name = "alphabet" + std::to_string(alphabet) + "/" + std::to_string(width) + "x" +
             std::to_string(height) + "/u" + std::to_string(unit) + "/" + std::to_string(seed);
    p.width = width;
    p.height = height;
    p.mode = OutputMode{false, unit == 2 ? kRgb565 : kIndexed8, kTypeLzType3}.byte();
    for (int i = 0; i < width * height; ++i) {
        const auto v = static_cast<uint8_t>(rng() % static_cast<uint32_t>(alphabet));
        p.pixels.push_back(v);
        if (unit == 2) p.pixels.push_back(static_cast<uint8_t>(v ^ 0x5A));
    }
    return p;
}

// Rows that repeat with a shift, so the matches come from the row windows at every column
// shift, with runs long enough to reach the cap.
TestPicture shifted_rows(int width, int height, int shift, uint32_t seed) {
    std::mt19937 rng(seed);
    TestPicture p;
    p.name = "shifted" + std::to_string(shift) + "/" + std::to_string(width);
    p.width = width;
    p.height = height;
    p.mode = OutputMode{false, kIndexed8, kTypeLzType3}.byte();
    std::vector<uint8_t> row(static_cast<size_t>(width) + 64);
    for (auto& v : row) v = static_cast<uint8_t>(rng() % 7);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int at = ((x + y * shift) % width + width) % width;
            p.pixels.push_back(rng() % 23 == 0 ? static_cast<uint8_t>(rng()) : row[at]);
        }
    }
    return p;
}

std::vector<TestPicture> pictures() {
    std::vector<TestPicture> all;
    const Content contents[] = {Content::gradient, Content::flat, Content::noise, Content::scene,
                                Content::sprite};
    uint32_t seed = 1;
    for (Content content : contents) {
        for (int depth = 0; depth < 3; ++depth) {
            all.push_back(make_picture(content, depth, 160, 120, seed++));
            all.push_back(make_picture(content, depth, 44, 30, seed++));
        }
    }
    all.push_back(make_picture(Content::scene, 1, 320, 240, seed++, true));
    all.push_back(make_picture(Content::sprite, 2, 320, 240, seed++, true));
    all.push_back(make_picture(Content::gradient, 0, 320, 240, seed++, true));
    // Narrow rows: entries that point forward or nowhere, windows that do not fit.
    for (int width : {1, 2, 3, 5, 8, 12, 16, 21, 22, 23, 24, 25, 30, 47, 48, 49, 63}) {
        for (int unit : {1, 2}) {
            all.push_back(alphabet_picture(width, 1 + 600 / width % 40, unit, 2, seed++));
            all.push_back(alphabet_picture(width, 7, unit, 3, seed++));
        }
    }
    for (int width : {64, 100, 160, 320}) {
        for (int alphabet : {2, 3, 5}) {
            all.push_back(alphabet_picture(width, 30, 1, alphabet, seed++));
            all.push_back(alphabet_picture(width, 20, 2, alphabet, seed++));
        }
    }
    for (int shift : {-25, -24, -13, -8, -3, 0, 2, 7, 22, 23}) {
        all.push_back(shifted_rows(160, 24, shift, seed++));
        all.push_back(shifted_rows(31, 40, shift, seed++));
    }
    // A single unit and a single row.
    all.push_back(alphabet_picture(1, 1, 1, 2, seed++));
    all.push_back(alphabet_picture(1, 1, 2, 2, seed++));
    all.push_back(alphabet_picture(500, 1, 1, 2, seed++));
    return all;
}

// Runs compress_image with a buffer larger than the record buffer and checks that nothing
// past the record buffer is touched.
reference::Expected compressed(const ReducedImage& image) {
    std::vector<uint8_t> buffer(kRecordBufferSize + 4096, 0xEE);
    const CompressedRecord r = compress_image(image, buffer);
    for (size_t i = kRecordBufferSize; i < buffer.size(); ++i) {
        if (buffer[i] != 0xEE) {
            ADD_FAILURE() << "byte " << i << " written past the record buffer";
            break;
        }
    }
    buffer.resize(static_cast<size_t>(r.length));
    return {buffer, r.over_limit};
}

void expect_identical(const TestPicture& picture, int type) {
    ReducedImage image = picture.image();
    image.output_mode = image.output_mode.with_compression_type(static_cast<uint8_t>(type));
    const reference::Expected want = reference::expected_record(image);
    const reference::Expected got = compressed(image);
    ASSERT_EQ(got.over_limit, want.over_limit) << picture.name << " type " << type;
    ASSERT_EQ(got.bytes.size(), want.bytes.size()) << picture.name << " type " << type;
    for (size_t i = 0; i < want.bytes.size(); ++i) {
        ASSERT_EQ(got.bytes[i], want.bytes[i])
            << picture.name << " type " << type << " first difference at byte " << i;
    }
}

TEST(CompressIdentity, EveryTypeWritesTheReferenceBytes) {
    for (const TestPicture& picture : pictures()) {
        for (int type = 0; type < kCompressionTypes; ++type) expect_identical(picture, type);
    }
}

TEST(CompressIdentity, BytesAfterThePictureDoNotExtendMatches) {
    // The picture ends in a run and the memory after it continues that run: the last match
    // must still end at the last unit.
    for (int unit : {1, 2}) {
        for (int tail : {1, 3, 17, 18, 19, 40, 300}) {
            TestPicture p = alphabet_picture(40, 6, unit, 3, static_cast<uint32_t>(tail));
            const std::vector<uint8_t> last(p.pixels.end() - unit, p.pixels.end());
            const size_t units = p.pixels.size() / unit;
            for (size_t i = units - std::min<size_t>(tail, units); i < units; ++i) {
                std::copy(last.begin(), last.end(), p.pixels.begin() + i * unit);
            }
            const reference::Expected want = reference::expected_record(p.image());
            for (int i = 0; i < 512; ++i) p.pixels.insert(p.pixels.end(), last.begin(), last.end());
            const reference::Expected got = compressed(p.image());
            EXPECT_EQ(got.bytes, want.bytes) << "unit " << unit << " tail " << tail;
        }
    }
}

// All units different (2-byte units counting up): no match anywhere, so the record is the
// header, the bare unit and literal runs of 16, 8 + 2 (n - 1) + ceil((n - 1) / 16) bytes.
TestPicture distinct_units(int count) {
    TestPicture p;
    p.name = "distinct" + std::to_string(count);
    p.width = count;
    p.height = 1;
    p.mode = OutputMode{false, kRgb565, kTypeLzType3}.byte();
    for (int i = 0; i < count; ++i) {
        p.pixels.push_back(static_cast<uint8_t>(i >> 8));
        p.pixels.push_back(static_cast<uint8_t>(i));
    }
    return p;
}

TEST(CompressIdentity, RecordsAtTheSizeLimit) {
    struct Case {
        TestPicture picture;
        int type;
        int32_t length;
        bool over;
    };
    auto bytes_picture = [](int count, uint8_t mode) {
        TestPicture p;
        p.name = "bytes" + std::to_string(count);
        p.width = count;
        p.height = 1;
        p.mode = mode;
        std::mt19937 rng(static_cast<uint32_t>(count));
        for (int i = 0; i < count; ++i) p.pixels.push_back(static_cast<uint8_t>(rng()));
        return p;
    };
    const uint8_t indexed8 = OutputMode{false, kIndexed8, kTypeRaw}.byte();
    const Case cases[] = {
        // 8 + 2 x 31770 + 1986 = 65534: fits exactly.
        {distinct_units(31771), kTypeLzType3, 65534, false},
        // One more unit: 65536, over.
        {distinct_units(31772), kTypeLzType3, kOverLimitLength, true},
        {bytes_picture(65531, indexed8), kTypeRaw, 65534, false},
        {bytes_picture(65532, indexed8), kTypeRaw, kOverLimitLength, true},
        {make_picture(Content::noise, 1, 320, 240, 7, true), kTypeLzType3, kOverLimitLength, true},
        {make_picture(Content::noise, 1, 320, 240, 8, true), kTypeRunLength, kOverLimitLength,
         true},
        {make_picture(Content::noise, 1, 320, 240, 9, true), kTypeLz, kOverLimitLength, true},
        {make_picture(Content::noise, 2, 320, 240, 10, true), kTypeLzType3, kOverLimitLength, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture.name);
        ReducedImage image = c.picture.image();
        image.output_mode = image.output_mode.with_compression_type(static_cast<uint8_t>(c.type));
        const reference::Expected got = compressed(image);
        EXPECT_EQ(static_cast<int32_t>(got.bytes.size()), c.length);
        EXPECT_EQ(got.over_limit, c.over);
        expect_identical(c.picture, c.type);
    }
}

TEST(CompressIdentity, RecordBufferMustBeWhole) {
    const std::vector<uint8_t> pixels(16, 3);
    ReducedImage image;
    image.pixels = pixels.data();
    image.width = 4;
    image.height = 4;
    image.output_mode = {false, kIndexed8, kTypeLzType3};
    std::vector<uint8_t> small(kRecordBufferSize - 1, 0xEE);
    EXPECT_EQ(compress_image(image, small).length, 0);
    EXPECT_EQ(small, std::vector<uint8_t>(kRecordBufferSize - 1, 0xEE));
}

TEST(CompressIdentity, PicturesWithoutUnitsGiveTheHeaderAlone) {
    const std::vector<uint8_t> pixels(4, 9);
    struct Case {
        int32_t width;
        int32_t height;
        const uint8_t* data;
    };
    for (const Case& c :
         {Case{0, 3, pixels.data()}, Case{4, 0, pixels.data()}, Case{-4, 2, pixels.data()},
          Case{2, -1, pixels.data()}, Case{2, 2, nullptr}}) {
        for (int type = 0; type < kCompressionTypes; ++type) {
            ReducedImage image;
            image.pixels = c.data;
            image.width = c.width;
            image.height = c.height;
            image.output_mode =
                OutputMode{false, kIndexed8}.with_compression_type(static_cast<uint8_t>(type));
            const reference::Expected got = compressed(image);
            // Raw: the header; run-length: the header and the end code; LZ: the header, padded.
            const size_t header = type == kTypeLzType3 ? kType3HeaderSize : kShortHeaderSize;
            const size_t length = type == kTypeRaw         ? header
                                  : type == kTypeRunLength ? header + 1
                                                           : header + header % 2;
            ASSERT_EQ(got.bytes.size(), length) << c.width << "x" << c.height << " type " << type;
            EXPECT_EQ(got.bytes[0], image.output_mode.byte());
            if (type == kTypeRunLength) {
                EXPECT_EQ(got.bytes[header], kRunLengthEnd);
            }
        }
    }
}

}  // namespace
}  // namespace morvick
