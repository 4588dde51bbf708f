#include "scenario/segment_table.h"

#include <bit>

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

PieceRead load_piece(const InputFile& archive, SegmentTable table, size_t k,
                     std::span<uint8_t> buffer) {
    const PieceRange range = piece_range(table, k, file_size(archive));
    PieceRead read;
    if (range.length > buffer.size()) {
        read.too_long = true;
        return read;
    }
    read.count = read_at(archive, range.start, static_cast<size_t>(range.length), buffer.data());
    // Only the bytes read are complemented: the walkers never look beyond the count read.
    uint8_t* bytes = buffer.data();
    for (size_t i = 0; i < read.count; ++i) bytes[i] = static_cast<uint8_t>(~bytes[i]);
    return read;
}

uint64_t piece_digest(std::span<const uint8_t> bytes) {
    // Eight lanes of multiply and rotate over eight-byte words, so that the lanes' chains
    // run side by side; the rest is taken byte by byte into the last lane.
    constexpr uint64_t kPrime = 0x9E3779B97F4A7C15ull;
    constexpr size_t kLanes = 8;
    std::array<uint64_t, kLanes> lanes{};
    for (size_t lane = 0; lane < kLanes; ++lane) lanes[lane] = kPrime * (lane + 1);
    const uint8_t* at = bytes.data();
    size_t left = bytes.size();
    for (; left >= 8 * kLanes; left -= 8 * kLanes, at += 8 * kLanes) {
        for (size_t lane = 0; lane < kLanes; ++lane) {
            uint64_t word;
            std::memcpy(&word, at + 8 * lane, 8);
            lanes[lane] = std::rotl((lanes[lane] ^ word) * kPrime, 31);
        }
    }
    for (; left > 0; --left, ++at) lanes[kLanes - 1] = (lanes[kLanes - 1] ^ *at) * kPrime;
    uint64_t digest = bytes.size();
    for (const uint64_t lane : lanes) {
        digest = (digest ^ lane) * 0xBF58476D1CE4E5B9ull;
        digest ^= digest >> 31;
    }
    return digest;
}

}  // namespace morvick
