// The record bytes of small pictures, worked out by hand from the record rules.

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "image/codec/compress_image.h"
#include "image/codec/record_format.h"

namespace morvick {
namespace {

using Bytes = std::vector<uint8_t>;

// Takes the left side by value and grows that copy, so a chain of + spells out a record in byte
// order and leaves its operands unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes repeat(int count, uint8_t value) {
    // Parentheses pick the count-and-value constructor; braces would mean a list of bytes.
    return Bytes(static_cast<size_t>(count), value);
}

// count distinct bytes from first on.
Bytes counting(int count, uint8_t first) {
    Bytes b(static_cast<size_t>(count));
    // The value wraps after 255, so the bytes stay distinct only up to a count of 256.
    std::iota(b.begin(), b.end(), first);
    return b;
}

// Codes a picture into a full-size buffer and cuts it to the reported length. The 0xEE filling
// matters for the closing zero of many records: it matches only if the coder wrote it.
Bytes record_of(const Bytes& pixels, int32_t width, int32_t height, OutputMode mode) {
    ReducedImage image;
    image.pixels = pixels.data();
    image.width = width;
    image.height = height;
    image.output_mode = mode;
    Bytes buffer(kRecordBufferSize, 0xEE);
    const CompressedRecord r = compress_image(image, buffer);
    // ASSERT_FALSE cannot stand here, because it needs a function that returns void.
    EXPECT_FALSE(r.over_limit);
    buffer.resize(static_cast<size_t>(r.length));
    return buffer;
}

// Except for raw records, codes ends with a zero byte where header and codes would otherwise have
// an odd length.
struct Case {
    std::string name;
    Bytes pixels;
    int32_t width;  // units; one row unless height says otherwise
    int32_t height;
    Bytes codes;  // the record after its header
};

// Puts the header that the mode calls for before each case's codes: six bytes with a zero position
// for type 3, three bytes for the others. The width is stored halved and rounded down, so 3
// becomes 1 and 1 becomes 0.
void expect_records(OutputMode mode, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto half_width = static_cast<uint8_t>(c.width / 2);
        const auto height = static_cast<uint8_t>(c.height);
        const Bytes header = mode.compression_type == kTypeLzType3
                                 ? Bytes{mode.byte(), static_cast<uint8_t>(kType3HeaderSize),
                                         half_width,  height,
                                         0,           0}
                                 : Bytes{mode.byte(), half_width, height};
        EXPECT_EQ(record_of(c.pixels, c.width, c.height, mode), header + c.codes);
    }
}

TEST(CompressExamples, RawCopiesTheBytes) {
    const Bytes pixels = counting(6, 0x41);
    // Nine bytes, an odd length: raw records get no padding.
    EXPECT_EQ(record_of(pixels, 3, 2, OutputMode{false, kIndexed8, kTypeRaw}),
              (Bytes{0x10, 1, 2} + pixels));
    EXPECT_EQ(record_of(Bytes{}, 0, 0, OutputMode{false, kGrey4, kTypeRaw}), (Bytes{0x00, 0, 0}));
}

// A literal code is the count less 1, followed by the bytes; a run code is 0x80 plus the count
// less 3, followed by one byte. Runs therefore span 3 to 128 bytes, and 0xFF ends the record. Of
// 129 equal bytes, 128 become 0xFD and the last one joins the 9 as two literals, 0x01.
TEST(CompressExamples, RunLength) {
    const Bytes b129 = counting(129, 0);
    expect_records(
        OutputMode{false, kGrey4, kTypeRunLength},
        {
            {"pair stays literal", {5, 5, 9}, 3, 1, {0x02, 5, 5, 9, 0xFF}},
            {"three equal", {5, 5, 5, 9}, 4, 1, {0x80, 5, 0x00, 9, 0xFF}},
            {"128 equal", repeat(128, 5) + Bytes{9}, 129, 1, {0xFD, 5, 0x00, 9, 0xFF}},
            {"129 equal", repeat(129, 5) + Bytes{9}, 130, 1, {0xFD, 5, 0x01, 5, 9, 0xFF, 0x00}},
            {"131 equal", repeat(131, 5) + Bytes{9}, 132, 1, {0xFD, 5, 0x80, 5, 0x00, 9, 0xFF}},
            {"256 equal", repeat(256, 5) + Bytes{9}, 257, 1, {0xFD, 5, 0xFD, 5, 0x00, 9, 0xFF}},
            {"129 different", b129, 129, 1,
             Bytes{0x7F} + Bytes(b129.begin(), b129.begin() + 128) + Bytes{0x00, 128, 0xFF, 0x00}},
            {"two rows, runs cross the row end",
             {1, 2, 3, 3, 3, 3},
             3,
             2,
             {0x01, 1, 2, 0x81, 3, 0xFF, 0x00}},
            {"no pixels", {}, 0, 0, {0xFF}},
        });
}

// A match of 3 is 0x20 plus its table entry; a longer one can take two bytes, 0x80 plus the length
// less 3, then the entry. Of 40 equal bytes one is literal, two matches take 18 each (0x8F) and
// 0x20 takes the last 3. In 0xA8, the 8 stands for 11 bytes and 0x20 for the two literals that
// follow without a code of their own.
TEST(CompressExamples, Lz) {
    expect_records(OutputMode{false, kGrey4, kTypeLz},
                   {
                       {"one byte", {0x5A}, 1, 1, {0x00, 0x5A, 0x00}},
                       {"two different bytes", {0x5A, 0x6B}, 2, 1, {0x01, 0x5A, 0x6B}},
                       {"10 equal", repeat(10, 7), 10, 1, {0x00, 7, 0x86, 0x00, 0x00}},
                       {"40 equal", repeat(40, 7), 40, 1, {0x00, 7, 0x8F, 0x00, 0x8F, 0x00, 0x20}},
                       {"packed literals after a long match",
                        counting(5, 1) + repeat(12, 7) + Bytes{9, 10},
                        19,
                        1,
                        {0x05, 1, 2, 3, 4, 5, 7, 0xA8, 0x00, 9, 10}},
                       {"no pixels", {}, 0, 0, {0x00}},
                   });
}

TEST(CompressExamples, LzCountsRowsOf160Or320Bytes) {
    // A 4-byte-wide picture whose third row repeats its first: the byte coder's table is
    // built for 160-byte rows (320 with the high-resolution flag) whatever the width, so the
    // repeat 8 bytes back is entry 7 (8 back), not a row candidate.
    const Bytes rows = Bytes{1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4};
    const OutputMode lz = OutputMode{false, kGrey4, kTypeLz};
    expect_records(lz, {{"8 back", rows, 4, 3, {0x07, 1, 2, 3, 4, 5, 6, 7, 8, 0x37, 0x00}}});
    // 160 back is entry 47 for rows of 160 (1 row up, shift 0 after 160 - 22 = entry 32),
    // 320 back is entry 47 with the flag set.
    const Bytes far = counting(160, 0) + counting(4, 0);
    // Literal runs hold at most 32 bytes (0x1F), so 160 bytes need five. Entry 47 does not fit in
    // the low four bits of a one-byte match, so even a match of 4 takes the two-byte form, 0x81.
    expect_records(lz, {{"row of 160", far, 164, 1,
                         Bytes{0x1F} + counting(32, 0) + Bytes{0x1F} + counting(32, 32) +
                             Bytes{0x1F} + counting(32, 64) + Bytes{0x1F} + counting(32, 96) +
                             Bytes{0x1F} + counting(32, 128) + Bytes{0x81, 47}}});
    Bytes literals320;
    // The second 160 bytes repeat the first but are expected as literals: with the flag set, 160
    // back gives no match. The remainder restarts the values at run 5.
    for (int run = 0; run < 10; ++run) {
        literals320 =
            literals320 + Bytes{0x1F} + counting(32, static_cast<uint8_t>(32 * run % 160));
    }
    expect_records(OutputMode{true, kGrey4, kTypeLz},
                   {{"row of 320", counting(160, 0) + counting(160, 0) + counting(4, 0), 324, 1,
                     literals320 + Bytes{0x81, 47, 0x00}}});
}

// The first unit stands bare, without a code, and literal runs hold at most 16 units. Of 10 equal
// units, 9 follow the bare one: 0x10 0x03 covers 6 (3 + 3) and 0x20 the last 3. For three equal
// rows of 30, entry 2 is one row back: three matches of 18 and one of 6 (0x52) make 60.
TEST(CompressExamples, RowFittedLz) {
    const Bytes distinct30 = counting(30, 0x40);
    const Bytes wide12 = [] {
        Bytes b;
        for (int i = 0; i < 12; ++i) b = b + Bytes{0x12, 0x34};
        for (int i = 0; i < 28; ++i) b = b + Bytes{0xAB, static_cast<uint8_t>(i)};
        return b;
    }();
    expect_records(
        OutputMode{false, kIndexed8, kTypeLzType3},
        {
            {"long run, short match, literal runs of 16", repeat(10, 7) + counting(30, 0x64), 40, 1,
             Bytes{7, 0x10, 0x03, 0x20, 0x0F} + counting(16, 0x64) + Bytes{0x0D} +
                 counting(14, 0x74)},
            {"nine equal", repeat(9, 7) + counting(31, 0x64), 40, 1,
             Bytes{7, 0x70, 0x0F} + counting(16, 0x64) + Bytes{0x0E} + counting(15, 0x74) +
                 Bytes{0x00}},
            {"262 equal", repeat(262, 5) + Bytes{9}, 263, 1, {5, 0x10, 0xFF, 0x20, 0x00, 9}},
            {"10 equal", repeat(10, 5) + Bytes{9}, 11, 1, {5, 0x10, 0x03, 0x20, 0x00, 9}},
            {"12 equal", repeat(12, 5) + Bytes{9}, 13, 1, {5, 0x10, 0x05, 0x20, 0x00, 9}},
            {"three equal rows", distinct30 + distinct30 + distinct30, 30, 3,
             Bytes{0x40, 0x0F} + counting(16, 0x41) + Bytes{0x0C} + counting(13, 0x51) +
                 Bytes{0x8F, 0x02, 0x8F, 0x02, 0x8F, 0x02, 0x52, 0x00}},
            {"one unit", {0x77}, 1, 1, {0x77, 0x00}},
            {"no units", {}, 0, 5, {}},
        });
    // The 28 differing units are split where the literal run reaches 16, leaving 12 (0x0B).
    Bytes wide_tail;
    for (int i = 0; i < 16; ++i) wide_tail = wide_tail + Bytes{0xAB, static_cast<uint8_t>(i)};
    Bytes wide_tail2;
    for (int i = 16; i < 28; ++i) wide_tail2 = wide_tail2 + Bytes{0xAB, static_cast<uint8_t>(i)};
    // Lengths count units, not bytes: 12 equal 2-byte units give the same 0x10 0x05 0x20 as 12
    // equal bytes.
    expect_records(OutputMode{false, kRgb565, kTypeLzType3},
                   {
                       {"2-byte units", wide12, 40, 1,
                        Bytes{0x12, 0x34, 0x10, 0x05, 0x20, 0x0F} + wide_tail + Bytes{0x0B} +
                            wide_tail2 + Bytes{0x00}},
                       {"one 2-byte unit", {0x12, 0x34}, 1, 1, {0x12, 0x34}},
                   });
}

TEST(CompressExamples, RowFittedHeaderCarriesHalvedPosition) {
    const Bytes pixel{1};
    ReducedImage image;
    image.pixels = pixel.data();
    image.width = 1;
    image.height = 1;
    image.output_mode = OutputMode{true, kIndexed8, kTypeLzType3};
    image.pos_x = -3;  // halved toward zero: -1
    // Not halved, unlike pos_x; the low byte is kept: 300 - 256 = 44, or 0x2C.
    image.pos_y = 300;
    Bytes buffer(kRecordBufferSize);
    ASSERT_EQ(compress_image(image, buffer).length, 8);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 8), (Bytes{0x93, 6, 0, 1, 0xFF, 0x2C, 1, 0}));
}

// Covers the type values from the first one without a coder up to the largest the field holds. The
// result is length 0 without the over-limit flag.
TEST(CompressExamples, UnknownTypesWriteNothing) {
    const Bytes pixels = counting(16, 0);
    for (int type = kCompressionTypes; type <= OutputMode::kTypeBits; ++type) {
        ReducedImage image;
        image.pixels = pixels.data();
        image.width = 4;
        image.height = 4;
        image.output_mode =
            OutputMode{false, kIndexed8}.with_compression_type(static_cast<uint8_t>(type));
        Bytes buffer(kRecordBufferSize, 0xEE);
        const CompressedRecord r = compress_image(image, buffer);
        EXPECT_EQ(r.length, 0) << type;
        EXPECT_FALSE(r.over_limit);
        // Compares the whole buffer, since a length of 0 alone would not reveal a header already
        // written.
        EXPECT_EQ(buffer, Bytes(kRecordBufferSize, 0xEE)) << type;
    }
}

}  // namespace
}  // namespace morvick
