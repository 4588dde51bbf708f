#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/file_access.h"

namespace morvick {

// Start offsets of the pieces of an archive, in increasing order, ended by -1. A piece runs
// from its start to the next start; the last one runs to the end of the file.
using SegmentTable = std::span<const int32_t>;

// The 26 script pieces of "sc.mip".
inline constexpr std::array<int32_t, 27> kScenarioSegmentTable = {
    0,       119271,  197275,  256582,  317044,  399102,  437702,  503349,  571405,
    651436,  711386,  770134,  824199,  877688,  949160,  1026924, 1079228, 1136639,
    1191850, 1292578, 1304745, 1304749, 1313696, 1341386, 1351816, 1368328, -1};

// Every walker sees a piece through one buffer of this size; longer pieces are refused.
inline constexpr size_t kPieceCapacity = 262144;

// Number of entries before the -1 (the whole table when it has none).
size_t count_pieces(SegmentTable table);

// The byte range [start, end) of piece k; the end of the last piece is the file size. A
// range whose end lies before its start is empty.
struct PieceRange {
    uint64_t start = 0;
    uint64_t length = 0;
};
PieceRange piece_range(SegmentTable table, size_t k, uint64_t file_size);

// Of the pieces that fit the piece buffer (kPieceCapacity bytes): the longest one's length
// and their lengths together.
struct PieceSizes {
    size_t longest = 0;
    uint64_t total = 0;
};
PieceSizes fitting_piece_sizes(SegmentTable table, uint64_t file_size);

struct PieceRead {
    size_t count = 0;       // bytes actually read; the walkers look at these only
    bool too_long = false;  // the piece does not fit the buffer; nothing was read
};

// Reads the stored bytes of piece k into the buffer, as they stand in the archive (each the
// complement of a piece byte).
PieceRead read_stored_piece(const InputFile& archive, SegmentTable table, size_t k,
                            std::span<uint8_t> buffer);

// Reads piece k into the buffer and complements the bytes read, giving the piece's bytes.
PieceRead load_piece(const InputFile& archive, SegmentTable table, size_t k,
                     std::span<uint8_t> buffer);

// Complements stored bytes in place into piece bytes.
void complement_bytes(std::span<uint8_t> bytes);

// A 64-bit digest of a piece's stored bytes, to tell whether a second read of the piece gave
// the bytes of the first: bytes that differ give the same digest with a chance of about one
// in 2^64.
uint64_t piece_digest(std::span<const uint8_t> bytes);

// Complements stored bytes in place as complement_bytes does, in the same sweep giving
// piece_digest of the bytes as they were.
uint64_t complement_with_digest(std::span<uint8_t> bytes);

// Eight piece bytes at a time: a chunk's zero bytes show in its has-zero mask, which may
// also mark bytes after the first zero but never before it.
inline uint64_t load_chunk(const uint8_t* p) {
    uint64_t chunk;
    std::memcpy(&chunk, p, 8);
    return chunk;
}
inline uint64_t zero_byte_mask(uint64_t chunk) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    return (chunk - kOnes) & ~chunk & kHighs;
}
// The position in its chunk of the first byte a non-zero mask marks.
inline size_t first_marked_byte(uint64_t mask) {
    const int bit = std::endian::native == std::endian::little ? std::countr_zero(mask)
                                                               : std::countl_zero(mask);
    return static_cast<size_t>(bit / 8);
}

// Position of the zero byte that ends the string at from, or length when none comes before
// the end of the piece.
inline size_t string_end(const uint8_t* piece, size_t length, size_t from) {
    // Eight bytes at a time while they lie inside the piece. The strings are short, so this
    // beats a library call.
    size_t at = from;
    while (at < length && length - at >= 8) {
        const uint64_t zeros = zero_byte_mask(load_chunk(piece + at));
        if (zeros != 0) return at + first_marked_byte(zeros);
        at += 8;
    }
    while (at < length && piece[at] != 0) ++at;
    return at < length ? at : length;
}

}  // namespace morvick
