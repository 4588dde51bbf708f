#include "scenario/segment_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

namespace morvick {
namespace {

TEST(PieceSizes, CountOnlyThePiecesThatFitTheBuffer) {
    // 10 bytes, an empty piece, one too long for the buffer, and the last one to the end of
    // the file.
    const int32_t table[] = {0, 10, 10, 300000, -1};
    const PieceSizes sizes = fitting_piece_sizes(table, 300100);
    EXPECT_EQ(sizes.longest, 100u);
    EXPECT_EQ(sizes.total, 110u);
    // A file shorter than the last start leaves that piece empty.
    EXPECT_EQ(fitting_piece_sizes(table, 5).total, 10u);
}

TEST(PieceDigest, ChangesWithEveryByteAndTheLength) {
    std::vector<uint8_t> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    std::set<uint64_t> digests;
    for (size_t length : {0, 1, 7, 8, 63, 64, 65, 299, 300}) {
        digests.insert(piece_digest({bytes.data(), length}));
    }
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::vector<uint8_t> changed = bytes;
        changed[at] ^= 0x01;
        digests.insert(piece_digest(changed));
    }
    EXPECT_EQ(digests.size(), 9u + bytes.size());
    EXPECT_EQ(piece_digest(bytes), piece_digest(std::vector<uint8_t>(bytes)));
}

TEST(PieceDigest, ChangesWhenBlocksOrWordsChangePlaces) {
    std::vector<uint8_t> bytes(256);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    std::set<uint64_t> digests{piece_digest(bytes)};
    // Two 64-byte blocks exchanged, two eight-byte words of a block, and the two words one
    // vector takes.
    const std::pair<size_t, size_t> swaps[] = {{0, 64}, {64, 192}, {0, 24}, {16, 24}};
    for (const auto& [a, b] : swaps) {
        std::vector<uint8_t> swapped = bytes;
        const size_t length = b - a >= 64 ? 64 : 8;
        std::swap_ranges(swapped.begin() + a, swapped.begin() + a + length, swapped.begin() + b);
        digests.insert(piece_digest(swapped));
    }
    EXPECT_EQ(digests.size(), 1 + std::size(swaps));
}

TEST(PieceDigest, ComplementingGivesTheDigestOfTheStoredBytes) {
    for (size_t length : {0, 1, 63, 64, 65, 130, 300}) {
        std::vector<uint8_t> stored(length);
        for (size_t i = 0; i < length; ++i) stored[i] = static_cast<uint8_t>(i * 13 + 5);
        std::vector<uint8_t> piece = stored;
        EXPECT_EQ(complement_with_digest(piece), piece_digest(stored)) << length;
        std::vector<uint8_t> complemented = stored;
        complement_bytes(complemented);
        EXPECT_EQ(piece, complemented) << length;
        for (size_t i = 0; i < length; ++i) {
            ASSERT_EQ(piece[i], static_cast<uint8_t>(~stored[i])) << length << " " << i;
        }
    }
}

}  // namespace
}  // namespace morvick
