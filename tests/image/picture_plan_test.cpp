#include "image/picture_plan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "image/decode_png.h"
#include "support/testing/temp_folder.h"
#include "tests/image/image_fixtures.h"

namespace morvick {
namespace {

// An archive of pieces that each start with an IHDR chunk of a size of their own, some stored
// complemented, some with a size past what is decoded and the last too short for a header;
// its piece starts as the walk would find them.
struct CostArchive {
    std::vector<uint8_t> bytes;
    PieceStarts pieces;
    std::vector<uint64_t> expected;
};

CostArchive cost_archive(size_t count) {
    CostArchive archive;
    const uint64_t stand_in = uint64_t{kStandInWidth} * kStandInHeight;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t width = 1 + static_cast<uint32_t>(i % 97);
        const uint32_t height =
            i % 50 == 7 ? kMaxPictureHeight + 1 : 1 + static_cast<uint32_t>(i % 31);
        std::vector<uint8_t> piece = ihdr_chunk(width, height, PngColour::rgb);
        piece.resize(piece.size() + i % 13);  // a tail of zeros, as the rest of a piece
        if (i % 3 == 1)
            for (uint8_t& byte : piece) byte = static_cast<uint8_t>(~byte);
        const bool too_large = height > static_cast<uint32_t>(kMaxPictureHeight);
        archive.pieces.starts.push_back(archive.bytes.size());
        archive.expected.push_back(piece.size() +
                                   (too_large ? stand_in : uint64_t{width} * height));
        append(archive.bytes, piece);
    }
    archive.pieces.starts.push_back(archive.bytes.size());
    archive.expected.push_back(9 + stand_in);
    archive.bytes.resize(archive.bytes.size() + 9);
    archive.pieces.end = archive.bytes.size();
    return archive;
}

TEST(PictureCosts, AreTheSameOnAnyNumberOfThreads) {
    const TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    // Too few pieces for a second thread, exactly enough for two, and many for each thread.
    for (const size_t count : {kMinCostsPerThread - 1, 2 * kMinCostsPerThread - 1, size_t{1000}}) {
        SCOPED_TRACE(count);
        const CostArchive made = cost_archive(count);
        const std::string path = folder.path() + "/archive-" + std::to_string(count);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(made.bytes.data()),
                   static_cast<std::streamsize>(made.bytes.size()));
        const std::optional<InputFile> archive = open_for_read(path);
        ASSERT_TRUE(archive);
        for (const int threads : {1, 2, 3, 16})
            EXPECT_EQ(picture_costs(*archive, made.pieces, threads), made.expected) << threads;
    }
}

// The headers the walk notes give the costs that reading each piece's header gives, on one
// thread's walk and on the walk in stretches.
TEST(PictureCosts, FromTheWalksHeadersAreThoseReadFromTheArchive) {
    const TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const CostArchive made = cost_archive(1000);
    const std::string path = folder.path() + "/archive";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(made.bytes.data()),
               static_cast<std::streamsize>(made.bytes.size()));
    const std::optional<InputFile> archive = open_for_read(path);
    ASSERT_TRUE(archive);
    const ArchiveReader read = [&](uint64_t offset, size_t length, uint8_t* buffer) {
        return read_at(*archive, offset, length, buffer);
    };
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const PieceStarts walked = walk_piece_starts(read, made.bytes.size(), threads, 1024);
        ASSERT_TRUE(walked.ok());
        ASSERT_EQ(walked.headers.size(), walked.starts.size());
        PieceStarts unnoted = walked;
        unnoted.headers.clear();
        EXPECT_EQ(picture_costs(*archive, walked), picture_costs(*archive, unnoted));
    }
}

}  // namespace
}  // namespace morvick
