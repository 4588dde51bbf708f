#include "image/piece_starts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "image/image_messages.h"
#include "support/sample_game/sample_images.h"
#include "support/testing/temp_folder.h"
#include "tests/image/image_fixtures.h"

namespace morvick {
namespace {

// Reads the archive from memory; reads that reach fail_at or beyond deliver nothing past it.
ArchiveReader memory_reader(const std::vector<uint8_t>& archive, uint64_t fail_at = ~uint64_t{0}) {
    return [&archive, fail_at](uint64_t offset, size_t length, uint8_t* buffer) {
        const uint64_t readable = std::min<uint64_t>(archive.size(), fail_at);
        if (offset >= readable) return size_t{0};
        const size_t n = static_cast<size_t>(std::min<uint64_t>(length, readable - offset));
        std::memcpy(buffer, archive.data() + offset, n);
        return n;
    };
}

void expect_same_walk(const PieceStarts& one, const PieceStarts& other) {
    EXPECT_EQ(other.starts, one.starts);
    EXPECT_EQ(other.end, one.end);
    EXPECT_EQ(other.error, one.error);
    EXPECT_EQ(other.failed_at, one.failed_at);
}

// Every run of zeros is a hole: the next byte that is not zero is where data may be.
DataFinder zeros_as_holes(const std::vector<uint8_t>& archive) {
    return [&archive](uint64_t offset) {
        while (offset < archive.size() && archive[offset] == 0) ++offset;
        return offset;
    };
}

// The walk on one thread, checked against the walk in stretches of a few bytes up to a few
// hundred on several threads, and against both where the runs of zeros are passed over as
// holes.
PieceStarts walk(const std::vector<uint8_t>& archive, uint64_t fail_at = ~uint64_t{0}) {
    const ArchiveReader read = memory_reader(archive, fail_at);
    const PieceStarts one = walk_piece_starts(read, archive.size());
    const DataFinder holes = zeros_as_holes(archive);
    expect_same_walk(one, walk_piece_starts(read, archive.size(), holes));
    for (const int threads : {2, 3, 16}) {
        for (const uint64_t stretch : {uint64_t{1}, uint64_t{97}, uint64_t{600}}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, stretch " << stretch);
            expect_same_walk(one, walk_piece_starts(read, archive.size(), threads, stretch));
            expect_same_walk(one, walk_piece_starts(read, archive.size(), threads, stretch, holes));
        }
    }
    return one;
}

// The bytes of an IHDR chunk header, where no chunk begins.
constexpr std::array<uint8_t, 8> kIhdrDecoy = {0x00, 0x00, 0x00, 0x0D, 'I', 'H', 'D', 'R'};

std::vector<uint8_t> piece(uint32_t seed, bool complemented, size_t padded_to = 0) {
    std::vector<uint8_t> stream = png_stream(noise_picture(7, 5, PngColour::rgb, seed));
    if (padded_to > 0) {
        EXPECT_TRUE(pad_png_to(stream, padded_to + 8));
    }
    return png_as_piece(stream, complemented);
}

TEST(PieceStarts, WalksPlainAndComplementedPiecesThroughTheirEnd) {
    const std::vector<uint8_t> a = piece(1, false);
    const std::vector<uint8_t> b = piece(2, true, 150000);  // chunks across read blocks
    const std::vector<uint8_t> c = piece(3, false);
    const std::vector<uint8_t> d = piece(4, true);
    std::vector<uint8_t> archive;
    for (const auto* p : {&a, &b, &c, &d}) append(archive, *p);
    const PieceStarts found = walk(archive);
    ASSERT_TRUE(found.ok()) << piece_walk_error_text(found);
    const uint64_t b_start = a.size();
    const uint64_t c_start = b_start + b.size();
    const uint64_t d_start = c_start + c.size();
    EXPECT_EQ(found.starts, (std::vector<uint64_t>{0, b_start, c_start, d_start}));
    EXPECT_EQ(found.end, archive.size());
    EXPECT_EQ(piece_end(found, 0), b_start);
    EXPECT_EQ(piece_end(found, 3), archive.size());
}

TEST(PieceStarts, DamagedArchives) {
    const std::vector<uint8_t> a = piece(5, false);
    const std::vector<uint8_t> b = piece(6, true);
    std::vector<uint8_t> two = a;
    append(two, b);
    struct Case {
        const char* name;
        std::vector<uint8_t> archive;
        bool ok;
        std::vector<uint64_t> starts;
        const char* error_part;
    };
    std::vector<Case> cases;
    // The last piece cut inside a chunk, inside a chunk header, or right after a piece.
    cases.push_back(
        {"last piece cut in its data", {two.begin(), two.end() - 20}, true, {0, a.size()}, ""});
    cases.push_back({"last piece cut in its header",
                     {two.begin(), two.begin() + static_cast<ptrdiff_t>(a.size()) + 5},
                     true,
                     {0, a.size()},
                     ""});
    // Fewer bytes than a length field after the last IEND are padding, not a picture.
    cases.push_back({"a tail shorter than a length field",
                     {two.begin(), two.begin() + static_cast<ptrdiff_t>(a.size()) + 3},
                     true,
                     {0},
                     ""});
    cases.push_back({"cut at the piece boundary", a, true, {0}, ""});
    // A length that runs past the end of the file ends the piece there: the chunk after IHDR
    // (25 bytes into a piece) of the complemented piece claims 0x00FFFFFF bytes.
    const size_t after_ihdr = 25;
    std::vector<uint8_t> long_length = two;
    for (size_t i = 0; i < 4; ++i)
        long_length[a.size() + after_ihdr + i] = static_cast<uint8_t>(~(i == 0 ? 0x00 : 0xFF));
    cases.push_back({"length past the end", long_length, true, {0, a.size()}, ""});
    // Bytes after a piece's IEND belong to it, up to the next IHDR.
    std::vector<uint8_t> trailing = a;
    append(trailing, {0x42, 0x13, 0x37});
    cases.push_back({"bytes after the last IEND", trailing, true, {0}, ""});
    std::vector<uint8_t> padded = a;
    append(padded, std::vector<uint8_t>(301, 0));
    append(padded, b);
    cases.push_back({"zeros between pieces", padded, true, {0, a.size() + 301}, ""});
    std::vector<uint8_t> junk = a;
    append(junk, {0xFF, 0x00, 0x42, 0xFF, 0xFF, 0xFF});
    append(junk, b);
    cases.push_back({"junk between pieces", junk, true, {0, a.size() + 6}, ""});
    // A chunk that cannot be one ends its piece at the next IHDR.
    std::vector<uint8_t> bad_type = two;
    bad_type[after_ihdr + 4] = '#';  // type of the chunk after IHDR, in a plain piece
    cases.push_back({"chunk type not a name", bad_type, true, {0, a.size()}, ""});
    std::vector<uint8_t> huge_length = two;
    huge_length[a.size() + after_ihdr] = 0x7F;  // complemented: the length reads 0x80......
    cases.push_back({"length beyond 2^31 - 1", huge_length, true, {0, a.size()}, ""});
    // A piece without IEND ends where the next picture's IHDR begins, in either form.
    const std::vector<uint8_t> c = piece(7, false);
    for (const std::vector<uint8_t>* next : {&b, &c}) {
        std::vector<uint8_t> no_end(a.begin(), a.end() - 12);
        append(no_end, *next);
        cases.push_back({"missing IEND", no_end, true, {0, a.size() - 12}, ""});
    }
    std::vector<uint8_t> not_png = {0x42, 0x13, 0x37};
    append(not_png, two);
    cases.push_back({"archive that does not start with a picture", not_png, false, {}, "先頭"});
    cases.push_back({"a cut header only", {0, 0, 0, 13}, true, {0}, ""});
    cases.push_back({"three bytes that are no header", {0, 0, 1}, false, {}, "先頭"});
    cases.push_back({"empty archive", {}, false, {}, "res.mip"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PieceStarts found = walk(c.archive);
        EXPECT_EQ(found.ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(found.starts, c.starts);
            EXPECT_EQ(found.end, c.archive.size());
        } else {
            const std::string text = piece_walk_error_text(found);
            EXPECT_NE(text.find(c.error_part), std::string::npos) << text;
        }
    }
}

// A stretch walked on its own starts at the first IHDR header it finds, which may lie inside
// the data of a chunk. Here one is followed by a chunk header whose length leaps over the
// pieces after it, so that the stretch's walk misses their starts: the walk from 0 steps
// over all of it and must find them itself before it meets the stretch's starts again.
TEST(PieceStarts, StretchesThatStartInsideAChunkAreJoinedToTheWalk) {
    std::vector<uint8_t> decoy_data(kIhdrDecoy.begin(), kIhdrDecoy.end());
    append(decoy_data, std::vector<uint8_t>(13 + 4, 0x5A));            // its data and CRC
    append(decoy_data, {0x00, 0x00, 0x13, 0x88, 'A', 'B', 'C', 'D'});  // 5000 bytes
    append(decoy_data, std::vector<uint8_t>(8, 0x11));
    const std::vector<uint8_t> decoy = png_chunk("prVt", decoy_data);
    std::vector<uint8_t> archive;
    std::vector<uint64_t> expected;
    for (uint32_t i = 0; i < 40; ++i) {
        std::vector<uint8_t> stream =
            png_stream(noise_picture(5 + i % 7, 3 + i % 4, PngColour::rgb, i));
        // After the signature and the IHDR chunk, a few times, so that some stretches begin
        // before one.
        for (int copies = 0; copies < 3; ++copies)
            stream.insert(stream.begin() + 33, decoy.begin(), decoy.end());
        expected.push_back(archive.size());
        append(archive, png_as_piece(stream, i % 3 == 1));
    }
    const PieceStarts found = walk(archive);
    ASSERT_TRUE(found.ok()) << piece_walk_error_text(found);
    EXPECT_EQ(found.starts, expected);
}

TEST(PieceStarts, AReadThatFailsIsReportedWhereTheWalkFromZeroMeetsIt) {
    std::vector<uint8_t> archive;
    for (uint32_t i = 0; i < 10; ++i) append(archive, piece(20 + i, i % 2 == 1, 300));
    for (const uint64_t fail_at :
         {uint64_t{5}, uint64_t{700}, archive.size() / 2, archive.size() - 30}) {
        SCOPED_TRACE(testing::Message() << "reads fail from " << fail_at);
        const PieceStarts found = walk(archive, fail_at);
        EXPECT_EQ(found.error, PieceWalkError::read_failed);
    }
}

TEST(PieceStarts, FindsEveryStartOfAGeneratedArchiveFile) {
    const SampleArchive sample = make_sample_archive(small_image_options(), 3);
    ASSERT_TRUE(sample.ok) << sample.error;
    TempFolder folder;
    write_file_bytes(folder.file("res.mip"), sample.bytes);
    std::optional<InputFile> file = open_for_read(folder.file("res.mip"));
    ASSERT_TRUE(file);
    const PieceStarts found = find_piece_starts(*file);
    ASSERT_TRUE(found.ok()) << piece_walk_error_text(found);
    std::vector<uint64_t> expected;
    for (const SamplePiece& p : sample.pieces) expected.push_back(p.start);
    EXPECT_EQ(found.starts, expected);
    // In stretches of 16 KiB, read from the file by several threads at once.
    const ArchiveReader read = [&file](uint64_t offset, size_t length, uint8_t* buffer) {
        return read_at(*file, offset, length, buffer);
    };
    expect_same_walk(found, walk_piece_starts(read, file_size(*file), 8, 16384));
}

}  // namespace
}  // namespace morvick
