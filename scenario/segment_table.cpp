#include "scenario/segment_table.h"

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

}  // namespace morvick
