#include "job/output_mode.h"

#include <gtest/gtest.h>

#include <string>

namespace morvick {
namespace {

TEST(OutputMode, EveryByteTakenApartAndPutTogetherIsItself) {
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<uint8_t>(value);
        const OutputMode mode = OutputMode::of_byte(byte);
        EXPECT_EQ(mode.byte(), byte) << value;
        EXPECT_EQ(mode.high_resolution, value >= 128) << value;
        EXPECT_EQ(mode.depth, (value >> 4) & 7) << value;
        EXPECT_EQ(mode.compression_type, value & 15) << value;
    }
}

TEST(OutputMode, FieldsKeepTheirOwnBits) {
    EXPECT_EQ((OutputMode{true, kRgb565, kTypeLzType3}.byte()), 0xA3);
    EXPECT_EQ((OutputMode{false, kIndexed8}.with_compression_type(kTypeLzType3).byte()), 0x13);
    // A type wider than its field loses its high bits rather than spilling into the depth.
    EXPECT_EQ((OutputMode{false, kGrey4}.with_compression_type(0x13).byte()), 0x03);
}

TEST(OfferedModes, AreFoundByValueAndByTextAndOnlyThoseAre) {
    for (const OfferedMode& entry : kOfferedModes) {
        const std::string text(entry.text);
        ASSERT_TRUE(offered_mode(entry.value())) << text;
        EXPECT_EQ(offered_mode(entry.value())->text, entry.text);
        ASSERT_TRUE(offered_mode(entry.text)) << text;
        EXPECT_EQ(offered_mode(entry.text)->output_mode, entry.output_mode) << text;
        EXPECT_EQ(is_refused_mode(entry.output_mode), !entry.supported) << text;
    }
    EXPECT_FALSE(offered_mode(3));
    EXPECT_FALSE(offered_mode(16 + 256));
    EXPECT_FALSE(offered_mode("160x160"));
    // The modes the conversion makes pictures with: type 3 in an offered mode is not refused.
    EXPECT_FALSE(is_refused_mode(OutputMode{true, kRgb565, kTypeLzType3}));
    EXPECT_TRUE(kOfferedModes[kInitialModeIndex].supported);
    EXPECT_EQ(kDefaultOutputMode.byte(), 16);
}

}  // namespace
}  // namespace morvick
