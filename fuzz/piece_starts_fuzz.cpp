// Walks arbitrary bytes as an image archive: the walk must stay inside the bytes and give
// increasing starts beginning at 0, and the walk in stretches on several threads must give
// exactly the same.
#include <cstdlib>
#include <cstring>

#include "image/piece_starts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const morvick::ArchiveReader read = [data, size](uint64_t offset, size_t length,
                                                     uint8_t* buffer) {
        if (offset >= size) return size_t{0};
        const size_t n = length < size - offset ? length : static_cast<size_t>(size - offset);
        std::memcpy(buffer, data + offset, n);
        return n;
    };
    const morvick::PieceStarts found = morvick::walk_piece_starts(read, size);
    const morvick::PieceStarts in_stretches = morvick::walk_piece_starts(read, size, 4, 64);
    if (in_stretches.starts != found.starts || in_stretches.end != found.end ||
        in_stretches.error != found.error || in_stretches.failed_at != found.failed_at)
        std::abort();
    if (!found.ok()) return 0;
    if (found.starts.empty() || found.starts[0] != 0 || found.end != size) std::abort();
    for (size_t i = 1; i < found.starts.size(); ++i) {
        if (found.starts[i] <= found.starts[i - 1] || found.starts[i] >= size) std::abort();
    }
    return 0;
}
