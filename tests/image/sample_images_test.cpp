/*
 * Checks generated archives of PNG pieces by decoding them again with libpng and comparing the
 * outcome with the description the generator returns beside the bytes. decode_at reads one piece
 * and notes how many archive bytes libpng took; walk_archive does this for a whole archive on
 * several threads and adds the lengths up, which gives the starts that follow from the bytes
 * themselves. expect_pieces_match sets such a walk against the description, so it needs the walk
 * of the same archive. Other tests look at repeatable output, the mix of pictures, soft alpha
 * edges and refused layouts.
 */
#include "support/sample_game/sample_images.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "support/testing/temp_folder.h"

namespace morvick {
namespace {

// ---------------------------------------------------------------------------------------------
// An independent reader: libpng fed from the archive at a piece's start, complementing on the
// fly, reading every row and the chunks after the image data through IEND. How many bytes it
// took tells where the piece ends.

struct PieceSource {
    // The archive bytes are borrowed, not copied. The next byte to read is archive[start +
    // served], and that position never passes archive_size: decode_at refuses a start outside the
    // archive, and read_piece checks a request before serving it.
    const uint8_t* archive = nullptr;
    size_t archive_size = 0;
    size_t start = 0;
    bool complemented = false;
    size_t served = 0;  // bytes of the piece delivered (the signature not counted)
    bool signature_sent = false;
};

// Filled in while libpng runs, partly through its error and user chunk pointers, so after a
// failure it can hold half a result and ok has to be looked at first. The two lists of private
// chunks grow together: entry i of both belongs to the same chunk.
struct Decoded {
    bool ok = false;
    size_t consumed = 0;
    uint32_t width = 0, height = 0;
    int colour_type = -1, bit_depth = 0, interlace = -1;
    bool has_trns = false;
    int warnings = 0;
    std::vector<std::string> unknown_chunks;  // type and size of each private chunk
    std::vector<uint32_t> unknown_sizes;
    std::vector<uint8_t> pixels;  // rows as libpng delivers them, without gaps
    size_t row_bytes = 0;
};

// The archive stores its pieces without these eight bytes, so the reader supplies them itself.
constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

void read_piece(png_structp png, png_bytep out, size_t count) {
    auto* src = static_cast<PieceSource*>(png_get_io_ptr(png));
    if (!src->signature_sent) {
        // libpng takes the signature first, in one request of eight bytes.
        if (count != 8) png_error(png, "unexpected first read");
        std::memcpy(out, kSignature, 8);
        src->signature_sent = true;
        return;
    }
    // The subtraction cannot wrap, as start + served is at most archive_size. With 100 bytes,
    // start 60 and served 30, a request for 10 passes and one for 11 fails. png_error does not
    // return, so nothing past the end is copied.
    if (count > src->archive_size - src->start - src->served) png_error(png, "past the archive");
    const uint8_t* in = src->archive + src->start + src->served;
    // The complement is taken on the copy handed to libpng, so the CRCs are checked on the
    // restored bytes: 0xFF becomes 0x00 and 0xF2 becomes 0x0D.
    for (size_t i = 0; i < count; ++i) out[i] = src->complemented ? in[i] ^ 0xFF : in[i];
    src->served += count;
}

// run_decoder passes the Decoded as libpng's error pointer, which is how a warning reaches its
// count. Decoding goes on afterwards; expect_pieces_match later demands a count of zero.
void count_warning(png_structp png, png_const_charp) {
    ++static_cast<Decoded*>(png_get_error_ptr(png))->warnings;
}

// An error handler must not return to libpng. The jump lands at the setjmp in run_decoder, which
// frees the structures and returns false.
void stop_on_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// The positive return tells libpng that the chunk has been dealt with. The recorded size is that
// of the data alone, without the length, type and CRC fields.
int record_chunk(png_structp png, png_unknown_chunkp chunk) {
    auto* out = static_cast<Decoded*>(png_get_user_chunk_ptr(png));
    out->unknown_chunks.emplace_back(reinterpret_cast<const char*>(chunk->name), 4);
    out->unknown_sizes.push_back(static_cast<uint32_t>(chunk->size));
    return 1;
}

// The row pointers lead into pixels, so pixels must not be resized until the image has been read.
// An RGB picture 5 pixels wide has rows of 15 bytes, and its row 2 begins at byte 30.
void allocate_rows(Decoded* out, std::vector<png_bytep>* rows) {
    out->pixels.assign(out->row_bytes * out->height, 0);
    rows->resize(out->height);
    for (uint32_t r = 0; r < out->height; ++r) (*rows)[r] = out->pixels.data() + r * out->row_bytes;
}

// libpng leaves by a long jump on an error, so this frame holds nothing with a destructor.
bool run_decoder(PieceSource* src, Decoded* out, std::vector<png_bytep>* rows) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, out, stop_on_error, count_warning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    png_infop end_info = png_create_info_struct(png);
    // Control comes here a second time, with a nonzero value, when stop_on_error jumps. The three
    // pointers are set before this point and not changed before such a jump, so they can still be
    // used to free the structures.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, &end_info);
        return false;
    }
    // A bad CRC in any chunk, the padding included, is an error here, not a warning.
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_read_user_chunk_fn(png, out, record_chunk);
    png_set_read_fn(png, src, read_piece);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    png_get_IHDR(png, info, &w, &h, &out->bit_depth, &out->colour_type, &out->interlace, nullptr,
                 nullptr);
    out->width = w, out->height = h;
    out->has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Has to come before png_read_update_info, so that png_read_image merges the interlace passes
    // into one set of full rows.
    if (out->interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out->row_bytes = png_get_rowbytes(png, info);
    allocate_rows(out, rows);
    png_read_image(png, rows->data());
    // Reads on through IEND, which brings served to the end of the piece. Without this call
    // consumed would stop short and the sums in walk_archive would be wrong.
    png_read_end(png, end_info);
    png_destroy_read_struct(&png, &info, &end_info);
    return true;
}

Decoded decode_at(std::span<const uint8_t> archive, size_t start) {
    Decoded out;
    if (start >= archive.size()) return out;
    // The first stored byte is the high byte of the IHDR length, which is 13 or 00 00 00 0D. A
    // plain piece therefore begins with 0x00 and a complemented one with 0xFF.
    PieceSource src{archive.data(), archive.size(), start, archive[start] == 0xFF};
    std::vector<png_bytep> rows;
    out.ok = run_decoder(&src, &out, &rows);
    out.consumed = src.served;
    return out;
}

// Decodes the archive piece by piece: each piece from where the previous one's IEND ended,
// starting at offset 0. The pieces are decoded side by side from the starts the generator
// reports, and the chain of IEND ends is then checked against those starts.
struct Walk {
    bool ok = false;  // the pieces follow each other without gap and end with the file
    std::vector<size_t> starts;
    std::vector<Decoded> pieces;
};

Walk walk_archive(const SampleArchive& archive, bool keep_pixels) {
    Walk walk;
    const size_t n = archive.pieces.size();
    // Sized before the threads begin, so no element moves later. A thread writes just the elements
    // whose index it drew from next, and no index is drawn twice, so no lock is needed.
    walk.pieces.resize(n);
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    // hardware_concurrency may return 0 when the number is not known; one thread is started then.
    for (unsigned t = 0; t < std::max(std::thread::hardware_concurrency(), 1u); ++t)
        pool.emplace_back([&] {
            for (size_t i = next++; i < n; i = next++) {
                walk.pieces[i] = decode_at(archive.bytes, archive.pieces[i].start);
                // Swapping with an empty vector gives the memory back at once, where clear() would
                // keep the capacity.
                if (!keep_pixels) std::vector<uint8_t>().swap(walk.pieces[i].pixels);
            }
        });
    for (std::thread& thread : pool) thread.join();
    size_t at = 0;
    for (const Decoded& d : walk.pieces) {
        // The early return leaves ok false and starts shorter than pieces.
        if (!d.ok || d.consumed == 0) return walk;
        walk.starts.push_back(at);
        at += d.consumed;
    }
    walk.ok = at == archive.bytes.size();
    return walk;
}

// Checks every piece of a generated archive against its description and the walk.
void expect_pieces_match(const SampleArchive& archive, const Walk& walk) {
    // A failed ASSERT leaves just this function, not the calling test. It also guards the loop,
    // since a walk that stopped early has fewer starts than pieces.
    ASSERT_TRUE(walk.ok) << "the archive is not a sequence of PNG pieces";
    ASSERT_EQ(walk.pieces.size(), archive.pieces.size());
    for (size_t i = 0; i < archive.pieces.size(); ++i) {
        SCOPED_TRACE("piece " + std::to_string(i));
        const SamplePiece& p = archive.pieces[i];
        const Decoded& d = walk.pieces[i];
        EXPECT_EQ(walk.starts[i], p.start);
        EXPECT_EQ(d.consumed, p.length);
        const uint8_t first = archive.bytes[p.start];
        EXPECT_EQ(first, p.complemented ? 0xFF : 0x00);
        EXPECT_EQ(d.width, static_cast<uint32_t>(p.width));
        EXPECT_EQ(d.height, static_cast<uint32_t>(p.height));
        EXPECT_EQ(d.colour_type, p.colour_type);
        EXPECT_EQ(d.bit_depth, 8);
        EXPECT_EQ(d.interlace != PNG_INTERLACE_NONE, p.interlaced);
        // Transparency is expected as a tRNS chunk for palette pieces alone; with another colour
        // type the chunk must be absent.
        EXPECT_EQ(d.has_trns, p.transparency && p.colour_type == 3);
        EXPECT_EQ(d.warnings, 0);
        if (p.pad_length > 0) {
            ASSERT_EQ(d.unknown_chunks.size(), 1u);
            EXPECT_EQ(d.unknown_chunks[0], "prVt");
            // pad_length counts the whole chunk, which is the data plus 12 bytes of length, type
            // and CRC: 50 bytes of data make 62.
            EXPECT_EQ(d.unknown_sizes[0] + 12, p.pad_length);
        } else {
            EXPECT_TRUE(d.unknown_chunks.empty());
        }
    }
}

SampleImageOptions small_options(int32_t threads) {
    SampleImageOptions o = small_image_options();
    o.threads = threads;
    return o;
}

// ---------------------------------------------------------------------------------------------

TEST(SampleImages, SameSeedGivesSameBytesWhateverTheThreads) {
    // Seed 7 with two thread settings must agree byte for byte, while seed 8 shows that the seed
    // has an effect at all.
    const SampleArchive a = make_sample_archive(small_options(1), 7);
    const SampleArchive b = make_sample_archive(small_options(4), 7);
    const SampleArchive c = make_sample_archive(small_options(0), 8);
    ASSERT_TRUE(a.ok) << a.error;
    ASSERT_TRUE(b.ok) << b.error;
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_NE(a.bytes, c.bytes);
}

TEST(SampleImages, WritesTheArchiveItDescribes) {
    TempFolder folder;
    const std::string path = folder.file("res.mip");
    ASSERT_TRUE(write_sample_images(path, 3, small_options(0)));
    const SampleArchive archive = make_sample_archive(small_options(0), 3);
    ASSERT_TRUE(archive.ok) << archive.error;
    EXPECT_EQ(read_file_bytes(path), archive.bytes);
}

TEST(SampleImages, SmallArchiveIsASequenceOfValidPieces) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const SampleArchive archive = make_sample_archive(small_options(0), seed);
        ASSERT_TRUE(archive.ok) << archive.error;
        const SampleImageOptions o = small_image_options();
        ASSERT_EQ(archive.pieces.size(), static_cast<size_t>(o.piece_count));
        for (const SampleStart& fixed : o.fixed_starts)
            EXPECT_EQ(archive.pieces[static_cast<size_t>(fixed.piece)].start, fixed.offset);
        expect_pieces_match(archive, walk_archive(archive, false));
    }
}

// The mixed-cost layout on fewer pieces: noise at every fourth piece and at the last, small
// flat pictures elsewhere but for the variants every archive holds.
TEST(SampleImages, MixedCostArchiveHoldsNoiseAmongSmallFlatPictures) {
    SampleImageOptions o = mixed_cost_image_options();
    o.piece_count = 30;
    const SampleArchive archive = make_sample_archive(o, 5);
    ASSERT_TRUE(archive.ok) << archive.error;
    expect_pieces_match(archive, walk_archive(archive, false));
    size_t noise = 0, flat = 0;
    for (size_t i = 0; i < archive.pieces.size(); ++i) {
        const SamplePiece& p = archive.pieces[i];
        // Indexes 3, 7, 11, 15, 19, 23 and 27 meet the first condition and index 29 the second.
        // That makes the 8 noise pieces expected below and leaves 22 others.
        if ((i + 1) % 4 == 0 || i + 1 == archive.pieces.size()) {
            EXPECT_EQ(p.kind, SampleKind::noise) << "piece " << i;
            EXPECT_EQ(p.width * p.height, 800 * 600) << "piece " << i;
            // Random pixels do not compress: the piece is about as long as its samples.
            EXPECT_GT(p.length, 800u * 600u * 3u) << "piece " << i;
            ++noise;
        } else {
            EXPECT_NE(p.kind, SampleKind::noise) << "piece " << i;
            if (p.kind == SampleKind::small && p.width * p.height <= 200 * 120) ++flat;
        }
    }
    EXPECT_EQ(noise, 8u);
    EXPECT_GE(flat, 12u);
}

TEST(SampleImages, CharactersHaveSoftEdgesOnAClearGround) {
    const SampleArchive archive = make_sample_archive(small_options(0), 1);
    ASSERT_TRUE(archive.ok) << archive.error;
    const Walk walk = walk_archive(archive, true);
    ASSERT_TRUE(walk.ok);
    int characters = 0;
    for (size_t i = 0; i < archive.pieces.size(); ++i) {
        const SamplePiece& p = archive.pieces[i];
        if (p.kind != SampleKind::character) continue;
        ++characters;
        const Decoded& d = walk.pieces[i];
        bool clear = false, opaque = false, partial = false;
        // Steps through the alpha bytes, which relies on character pieces having four bytes a
        // pixel. Alpha from 248 to 254 counts neither as partial nor as opaque.
        for (size_t a = 3; a < d.pixels.size(); a += 4) {
            clear |= d.pixels[a] == 0;
            opaque |= d.pixels[a] == 255;
            partial |= d.pixels[a] > 0 && d.pixels[a] < 248;
        }
        EXPECT_TRUE(clear && opaque && partial) << "piece " << i;
    }
    // Without a single character piece the loop would check nothing and still pass.
    EXPECT_GT(characters, 0);
}

TEST(SampleImages, RefusesLayoutsItCannotMake) {
    struct Case {
        const char* what;
        std::vector<SampleStart> starts;
    };
    // With four pieces the last index is 3, so 30 is out of range. In the last case piece 0 gets
    // 40 bytes: IHDR takes 25 and IEND 12, and the 3 left cannot hold an IDAT chunk, which needs
    // 12 before any data.
    const Case cases[] = {
        {"first piece not at 0", {{0, 5}, {1, 4000}}},
        {"starts not increasing", {{0, 0}, {2, 4000}, {1, 9000}}},
        {"start past the last piece", {{0, 0}, {30, 4000}}},
        {"no room for a PNG stream", {{0, 0}, {1, 40}}},
    };
    for (const Case& c : cases) {
        SampleImageOptions o = small_image_options();
        o.piece_count = 4;
        o.fixed_starts = c.starts;
        const SampleArchive archive = make_sample_archive(o, 1);
        EXPECT_FALSE(archive.ok) << c.what;
        EXPECT_FALSE(archive.error.empty()) << c.what;
    }
}

// The one test that makes the full archive.
TEST(SampleImages, GameArchiveHasTheKnownStartsAndTheMix) {
    const SampleArchive archive = make_sample_archive(game_image_options(), 1);
    ASSERT_TRUE(archive.ok) << archive.error;
    ASSERT_EQ(archive.pieces.size(), 537u);
    // A start is the sum of the lengths before it: piece 2 lies at 9216 only if pieces 0 and 1
    // take 3550 and 5666 bytes. The entries near the end thus also depend on the total length of
    // the unlisted pieces between.
    const std::pair<size_t, uint64_t> known[] = {
        {0, 0},      {1, 3550},       {2, 9216},       {3, 10319},       {4, 14165},
        {5, 141119}, {533, 99831937}, {534, 99982987}, {535, 100032056}, {536, 100118866}};
    const Walk walk = walk_archive(archive, false);
    ASSERT_TRUE(walk.ok);
    ASSERT_EQ(walk.starts.size(), 537u);
    for (const auto& [piece, start] : known) EXPECT_EQ(walk.starts[piece], start) << piece;
    expect_pieces_match(archive, walk);

    // The mix, read from the pieces' own headers.
    size_t full_screen = 0;
    std::set<std::pair<int, bool>> kinds;  // colour type, tRNS
    std::set<int> interlaced_types;
    bool plain = false, complemented = false, small = false, one_wide = false;
    for (size_t i = 0; i < walk.pieces.size(); ++i) {
        const Decoded& d = walk.pieces[i];
        full_screen += d.width == 800 && d.height == 600;
        kinds.insert({d.colour_type, d.has_trns});
        if (d.interlace != PNG_INTERLACE_NONE) interlaced_types.insert(d.colour_type);
        plain |= archive.bytes[walk.starts[i]] == 0x00;
        complemented |= archive.bytes[walk.starts[i]] == 0xFF;
        small |= d.width < 800 && d.height < 600;
        one_wide |= d.width == 1;
    }
    // The division gives 268, so at least 269 pieces must be full screen.
    EXPECT_GT(full_screen, 537u / 2);
    EXPECT_TRUE(kinds.count({2, false}));
    EXPECT_TRUE(kinds.count({6, false}));
    EXPECT_TRUE(kinds.count({3, false}));
    EXPECT_TRUE(kinds.count({3, true}));
    // This set must match exactly: interlacing occurs in RGB, palette and RGBA pieces and in no
    // other type. The kinds above are just tested for presence.
    EXPECT_EQ(interlaced_types, (std::set<int>{2, 3, 6}));
    EXPECT_TRUE(plain && complemented);
    EXPECT_TRUE(small);
    EXPECT_TRUE(one_wide);
}

}  // namespace
}  // namespace morvick
