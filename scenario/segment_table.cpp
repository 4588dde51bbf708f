#include "scenario/segment_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace morvick {

size_t count_pieces(SegmentTable table) {
    size_t n = 0;
    while (n < table.size() && table[n] != -1) ++n;
    return n;
}

PieceRange piece_range(SegmentTable table, size_t k, uint64_t file_size) {
    const int64_t start = table[k];
    const int64_t end = (k + 1 < table.size() && table[k + 1] != -1)
                            ? static_cast<int64_t>(table[k + 1])
                            : static_cast<int64_t>(file_size);
    PieceRange range;
    range.start = start < 0 ? 0 : static_cast<uint64_t>(start);
    range.length = (start >= 0 && end > start) ? static_cast<uint64_t>(end - start) : 0;
    return range;
}

PieceSizes fitting_piece_sizes(SegmentTable table, uint64_t file_size) {
    PieceSizes sizes;
    const size_t pieces = count_pieces(table);
    for (size_t k = 0; k < pieces; ++k) {
        const uint64_t length = piece_range(table, k, file_size).length;
        if (length > kPieceCapacity) continue;
        sizes.longest = std::max(sizes.longest, static_cast<size_t>(length));
        sizes.total += length;
    }
    return sizes;
}

PieceRead read_stored_piece(const InputFile& archive, SegmentTable table, size_t k,
                            std::span<uint8_t> buffer) {
    const PieceRange range = piece_range(table, k, file_size(archive));
    PieceRead read;
    if (range.length > buffer.size()) {
        read.too_long = true;
        return read;
    }
    read.count = read_at(archive, range.start, static_cast<size_t>(range.length), buffer.data());
    return read;
}

void complement_bytes(std::span<uint8_t> bytes) {
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(~byte);
}

PieceRead load_piece(const InputFile& archive, SegmentTable table, size_t k,
                     std::span<uint8_t> buffer) {
    const PieceRead read = read_stored_piece(archive, table, k, buffer);
    // Only the bytes read are complemented: the walkers never look beyond the count read.
    complement_bytes(buffer.first(read.count));
    return read;
}

namespace {

// Eight lanes of multiply and rotate over eight-byte words, so that the lanes' chains run
// side by side; the rest is taken byte by byte into the last lane. With `complement`, each
// word is complemented in place once it has been taken, so that a piece is read only once
// for both.
template <bool complement, class Byte>
uint64_t digest_sweep(Byte* bytes, size_t size) {
    constexpr uint64_t kPrime = 0x9E3779B97F4A7C15ull;
    constexpr size_t kLanes = 8;
    std::array<uint64_t, kLanes> lanes{};
    for (size_t lane = 0; lane < kLanes; ++lane) lanes[lane] = kPrime * (lane + 1);
    Byte* at = bytes;
    size_t left = size;
    for (; left >= 8 * kLanes; left -= 8 * kLanes, at += 8 * kLanes) {
        for (size_t lane = 0; lane < kLanes; ++lane) {
            uint64_t word;
            std::memcpy(&word, at + 8 * lane, 8);
            lanes[lane] = std::rotl((lanes[lane] ^ word) * kPrime, 31);
            if constexpr (complement) {
                word = ~word;
                std::memcpy(at + 8 * lane, &word, 8);
            }
        }
    }
    for (; left > 0; --left, ++at) {
        lanes[kLanes - 1] = (lanes[kLanes - 1] ^ *at) * kPrime;
        if constexpr (complement) *at = static_cast<uint8_t>(~*at);
    }
    uint64_t digest = size;
    for (const uint64_t lane : lanes) {
        digest = (digest ^ lane) * 0xBF58476D1CE4E5B9ull;
        digest ^= digest >> 31;
    }
    return digest;
}

}  // namespace

uint64_t piece_digest(std::span<const uint8_t> bytes) {
    return digest_sweep<false>(bytes.data(), bytes.size());
}

uint64_t complement_with_digest(std::span<uint8_t> bytes) {
    return digest_sweep<true>(bytes.data(), bytes.size());
}

}  // namespace morvick
