#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/file_access.h"

namespace morvick {

// Where the pictures of an image archive begin, found by walking the PNG chunk structure
// of each piece (plain or complemented) through its IEND.
enum class PieceWalkError {
    none,
    empty,          // the archive has no bytes
    not_a_picture,  // the archive does not start with a picture
    read_failed,    // the archive could not be read at failed_at
};

// The size a piece's IHDR announces, as the walk read it with the piece's header (complemented
// back where the piece is stored complemented); 0 by 0 where the file ends inside it.
struct PieceHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const PieceHeader&) const = default;
};

struct PieceStarts {
    std::vector<uint64_t> starts;      // increasing; the last piece runs to the end of the file
    std::vector<PieceHeader> headers;  // one for each start, noted by the walk
    uint64_t end = 0;                  // the archive's size, where the last piece ends
    PieceWalkError error = PieceWalkError::none;
    uint64_t failed_at = 0;  // the offset that could not be read, for read_failed

    bool ok() const { return error == PieceWalkError::none; }
};

// threads: how many threads may walk a large archive at once, each a stretch of it; the result
// is the same for any number.
PieceStarts find_piece_starts(const InputFile& archive, int threads = 1);

// The same walk over an archive read through read(offset, length, buffer) -> bytes read, of
// the given size. A piece starts with its IHDR chunk header, stored plain or complemented
// (first byte 0x00 or 0xFF); piece 0 starts at 0. Its chunks (length, type, data, CRC, read
// after complementing) run through IEND; bytes after IEND up to the next IHDR header belong
// to the piece, since the decoder never reads them. A chunk that cannot be a chunk, or that
// runs past the end of the file, or the IHDR of the next picture where IEND is missing, ends
// the piece at the next IHDR header (or at the end of the file): a damaged picture costs its
// own record, not the rest of the archive. Fewer than four bytes after the last IEND are
// padding of the last piece. An archive that does not start with a picture,
// and an empty one, give an error.
// next_data(offset), when given, tells the first offset from offset on that may hold bytes
// other than zero (see next_data_at): the search for the next piece start passes over the
// holes of a sparse archive without reading them.
using ArchiveReader = std::function<size_t(uint64_t offset, size_t length, uint8_t* buffer)>;
using DataFinder = std::function<uint64_t(uint64_t offset)>;
PieceStarts walk_piece_starts(const ArchiveReader& read, uint64_t size,
                              const DataFinder& next_data = {});
// The same walk on up to `threads` threads, each walking a stretch of at least min_stretch
// bytes from the first piece start it finds, joined where the walk from 0 meets those starts.
// A search for a piece start looks only as far as the end of its stretch, where the next
// stretch's own search took over: the stretches scan no byte twice, and more threads read
// no more of a sparse or an empty stretch than one. read and next_data are called from several
// threads at once.
inline constexpr uint64_t kMinWalkStretch = uint64_t{4} << 20;
PieceStarts walk_piece_starts(const ArchiveReader& read, uint64_t size, int threads,
                              uint64_t min_stretch = kMinWalkStretch,
                              const DataFinder& next_data = {});

// Where piece i ends: the next start, or the end of the archive for the last piece.
inline uint64_t piece_end(const PieceStarts& pieces, size_t i) {
    return i + 1 < pieces.starts.size() ? pieces.starts[i + 1] : pieces.end;
}

}  // namespace morvick
