#include "ui_win32/version_record.h"

#include <gtest/gtest.h>

#include <vector>

namespace morvick {
namespace {

// A version record's start: a header of header_words words, then the fixed file information
// with the given upper half of the file version.
std::vector<uint8_t> record_with(size_t header_words, uint32_t version_upper) {
    std::vector<uint8_t> bytes(header_words * 4, 0x20);
    for (uint32_t word : {kFixedFileInfoSignature, 0x00010000u, version_upper, 0u}) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(word >> shift));
    }
    return bytes;
}

TEST(VersionRecord, ReadsTheFileVersionAfterTheAlignedSignature) {
    const std::optional<VersionNumbers> version = file_version_of(record_with(10, 0x00000061));
    ASSERT_TRUE(version);
    EXPECT_EQ(version->major, 0);
    EXPECT_EQ(version->minor, 97);
    EXPECT_EQ(format_version_text(*version), "Version.0.97");
    EXPECT_EQ(format_version_text({1, 5}), "Version.1.05");
}

TEST(VersionRecord, IgnoresAnUnalignedSignature) {
    std::vector<uint8_t> bytes = record_with(3, 0x00020003);
    // A signature at offset 2, then padding that keeps the real one aligned.
    bytes.insert(bytes.begin() + 2, {0xBD, 0x04, 0xEF, 0xFE, 0, 0, 0, 0});
    const std::optional<VersionNumbers> version = file_version_of(bytes);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->major, 2);
    EXPECT_EQ(version->minor, 3);
}

TEST(VersionRecord, NothingWhenTheSignatureOrItsFieldIsMissing) {
    EXPECT_FALSE(file_version_of({}));
    EXPECT_FALSE(file_version_of(std::vector<uint8_t>(64, 0)));
    std::vector<uint8_t> cut = record_with(2, 0x00000061);
    cut.resize(2 * 4 + 8 + 3);  // the version field's last byte is missing
    EXPECT_FALSE(file_version_of(cut));
}

}  // namespace
}  // namespace morvick
