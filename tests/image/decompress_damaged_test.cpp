// Damaged records give an error, never a read or write past a buffer (the sanitizer build
// runs these too).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/codec/compress_image.h"
#include "image/codec/decompress_image.h"
#include "image/codec/record_format.h"
#include "support/reference/compress_reference.h"

namespace morvick {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(DecompressDamaged, ErrorTable) {
    struct Case {
        std::string name;
        Bytes record;
        RecordError error;
    };
    const Case cases[] = {
        {"empty record", {}, RecordError::unknown_type},
        {"type 4", {0x04, 1, 1, 0}, RecordError::unknown_type},
        {"short header", {0x01, 1}, RecordError::truncated},
        {"type 3 short header", {0x13, 6, 1, 1, 0}, RecordError::truncated},
        {"type 3 header length", {0x13, 7, 1, 1, 0, 0, 5, 0}, RecordError::bad_header},
        {"raw, too few bytes", {0x00, 1, 1, 5}, RecordError::truncated},
        {"raw, extra bytes", {0x00, 1, 1, 5, 6, 7, 8}, RecordError::trailing_bytes},
        {"run-length without end", {0x01, 1, 1, 0x01, 5, 6}, RecordError::truncated},
        {"run-length literal past the record", {0x01, 4, 1, 0x05, 5}, RecordError::truncated},
        {"run-length repeat without value", {0x01, 1, 1, 0x80}, RecordError::truncated},
        {"run-length 0xFE", {0x01, 1, 1, 0xFE, 5, 0xFF}, RecordError::reserved_code},
        {"run-length too many", {0x01, 1, 1, 0x80, 5, 0xFF}, RecordError::overrun},
        {"run-length too few", {0x01, 1, 1, 0x00, 5, 0xFF, 0}, RecordError::truncated},
        {"run-length bytes after the end",
         {0x01, 1, 1, 0x01, 5, 6, 0xFF, 0, 0},
         RecordError::trailing_bytes},
        {"lz match first", {0x02, 2, 1, 0x20, 0}, RecordError::before_start},
        {"lz match before the start", {0x02, 2, 1, 0x00, 5, 0x21}, RecordError::before_start},
        {"lz match past the picture", {0x02, 1, 1, 0x00, 5, 0x80, 0}, RecordError::overrun},
        {"lz codes missing", {0x02, 2, 1, 0x00, 5}, RecordError::truncated},
        {"lz long match without entry", {0x02, 2, 1, 0x00, 5, 0x80}, RecordError::truncated},
        {"lz packed literals missing", {0x02, 3, 1, 0x00, 5, 0xA0, 0, 9}, RecordError::truncated},
        {"lz packed literals past the picture",
         {0x02, 2, 1, 0x00, 5, 0x90, 0, 9},
         RecordError::overrun},
        {"type 3 without first unit", {0x13, 6, 1, 1, 0, 0}, RecordError::truncated},
        {"type 3 half a 2-byte unit", {0x23, 6, 1, 1, 0, 0, 5}, RecordError::truncated},
        {"type 3 code 0x11", {0x13, 6, 2, 1, 0, 0, 5, 0x11, 0}, RecordError::reserved_code},
        {"type 3 long run without length", {0x13, 6, 5, 1, 0, 0, 5, 0x10}, RecordError::truncated},
        {"type 3 long run past the picture",
         {0x13, 6, 1, 1, 0, 0, 5, 0x10, 0},
         RecordError::overrun},
        // Entry 2 is one row up: 4 units back on a 4-unit row, not there yet at unit 1.
        {"type 3 row entry before the start",
         {0x13, 6, 2, 2, 0, 0, 5, 0x22},
         RecordError::before_start},
        // A 2-unit row makes entry 4 (one row up, one right) point 1 unit back, entry 8 (one
        // row up, three right) forward.
        {"type 3 forward entry", {0x13, 6, 1, 4, 0, 0, 5, 0x28}, RecordError::before_start},
        {"type 3 literal run past the picture",
         {0x13, 6, 1, 1, 0, 0, 5, 0x01, 6, 7},
         RecordError::overrun},
        {"type 3 bytes after the picture",
         {0x13, 6, 1, 1, 0, 0, 5, 0x00, 6, 0, 0},
         RecordError::trailing_bytes},
    };
    for (const Case& c : cases) {
        const DecompressedRecord back = decompress_image(c.record);
        EXPECT_EQ(back.error, c.error) << c.name;
        EXPECT_TRUE(back.pixels.empty()) << c.name;
    }
}

TEST(DecompressDamaged, GivenSizesBeyondWhatTheRecordCanHoldAreRefusedUnallocated) {
    // A type-3 record of 10 bytes holds at most a few thousand units; a size of 2^60 units
    // would need more memory than there is.
    const Bytes record{0x13, 6, 1, 1, 0, 0, 5, 0x10, 0xFF, 0x20};
    ASSERT_TRUE(decompress_image(record, 262, 1).ok());
    for (const int32_t side : {1 << 12, 1 << 20, 1 << 30}) {
        const DecompressedRecord back = decompress_image(record, side, side);
        EXPECT_EQ(back.error, RecordError::truncated) << side;
        EXPECT_TRUE(back.pixels.empty());
    }
}

TEST(DecompressDamaged, EntriesThatPointBackAreUsableOnNarrowRows) {
    // On a 2-unit row entry 4 (one row up, one unit right) is one unit back.
    const DecompressedRecord back = decompress_image(Bytes{0x13, 6, 1, 2, 0, 0, 5, 0x24});
    ASSERT_TRUE(back.ok()) << static_cast<int>(back.error);
    EXPECT_EQ(back.pixels, (Bytes{5, 5, 5, 5}));
}

TEST(DecompressDamaged, EveryCutAndEveryFlippedByteOfARealRecordIsSafe) {
    // Each prefix of a valid record is refused (it lacks codes); flipped bytes give either a
    // picture of the right size or an error.
    const auto picture = reference::make_picture(reference::Content::scene, 1, 40, 12, 3);
    for (int type = 0; type < kCompressionTypes; ++type) {
        ReducedImage image = picture.image();
        image.output_mode = image.output_mode.with_compression_type(static_cast<uint8_t>(type));
        Bytes record(kRecordBufferSize);
        record.resize(static_cast<size_t>(compress_image(image, record).length));
        // The last byte may be a pad, so only shorter prefixes must fail.
        for (size_t cut = 0; cut + 1 < record.size(); ++cut) {
            const DecompressedRecord back =
                decompress_image(std::span<const uint8_t>(record.data(), cut));
            EXPECT_FALSE(back.ok()) << "type " << type << " cut " << cut;
        }
        for (size_t at = 0; at < record.size(); ++at) {
            for (uint8_t flip : {0x01, 0x10, 0x80, 0xFF}) {
                Bytes damaged = record;
                damaged[at] ^= flip;
                const DecompressedRecord back = decompress_image(damaged);
                if (back.ok()) {
                    EXPECT_EQ(back.pixels.size(),
                              static_cast<size_t>(back.width) * back.height * back.unit_size);
                }
            }
        }
    }
}

}  // namespace
}  // namespace morvick
