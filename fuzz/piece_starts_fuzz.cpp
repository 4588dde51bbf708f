// Walks arbitrary bytes as an image archive: the walk must stay inside the bytes and give
// increasing starts beginning at 0, and the walk in stretches on several threads, and either
// walk passing over runs of zeros, must give exactly the same.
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
    // Runs of zeros passed over as the holes of a sparse file would be.
    const morvick::DataFinder holes = [data, size](uint64_t offset) {
        while (offset < size && data[offset] == 0) ++offset;
        return offset;
    };
    const morvick::PieceStarts found = morvick::walk_piece_starts(read, size);
    for (const morvick::PieceStarts& other :
         {morvick::walk_piece_starts(read, size, 4, 64),
          morvick::walk_piece_starts(read, size, holes),
          morvick::walk_piece_starts(read, size, 4, 64, holes)}) {
        if (other.starts != found.starts || other.headers != found.headers ||
            other.end != found.end || other.error != found.error ||
            other.failed_at != found.failed_at)
            std::abort();
    }
    if (!found.ok()) return 0;
    if (found.starts.empty() || found.starts[0] != 0 || found.end != size) std::abort();
    for (size_t i = 1; i < found.starts.size(); ++i) {
        if (found.starts[i] <= found.starts[i - 1] || found.starts[i] >= size) std::abort();
    }
    return 0;
}
