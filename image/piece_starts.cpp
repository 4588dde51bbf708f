#include "image/piece_starts.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "platform/byte_order.h"
#include "platform/parts_on_threads.h"

namespace morvick {

namespace {

// Forward reads through a block cache: the walk reads only 8-byte chunk headers, many of
// which share a block.
class BlockReader {
  public:
    BlockReader(const ArchiveReader& read, uint64_t size) : read_(read), size_(size) {}

    // Copies length bytes from offset; the caller has checked they lie inside the archive.
    // After a jump over bytes the walk does not need (the data of a long chunk), only a
    // short block is read: reading the skipped data would cost more than the call.
    bool get(uint64_t offset, size_t length, uint8_t* out) {
        const uint64_t block_end = block_start_ + block_.size();
        if (offset < block_start_ || offset + length > block_end) {
            const bool jumped = offset > block_end && offset - block_end >= kJump;
            const size_t want = static_cast<size_t>(
                std::min<uint64_t>(jumped ? kShortBlock : kBlockSize, size_ - offset));
            block_.resize(std::max(want, length));
            const size_t got = read_(offset, block_.size(), block_.data());
            block_.resize(got);
            block_start_ = offset;
            if (got < length) return false;
        }
        std::memcpy(out, block_.data() + (offset - block_start_), length);
        return true;
    }

    // Reads length bytes from offset straight into out, past the cache: for the search's
    // own blocks, which are read once each and exactly as far as the search goes.
    bool get_through(uint64_t offset, size_t length, uint8_t* out) {
        return read_(offset, length, out) >= length;
    }

  private:
    static constexpr size_t kBlockSize = 65536;
    static constexpr size_t kShortBlock = 512;
    static constexpr uint64_t kJump = 4096;
    const ArchiveReader& read_;
    uint64_t size_;
    uint64_t block_start_ = 0;
    std::vector<uint8_t> block_;
};

bool is_chunk_type(const uint8_t* type) {
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = type[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

PieceStarts failed(PieceWalkError error, uint64_t at = 0) {
    PieceStarts result;
    result.error = error;
    result.failed_at = at;
    return result;
}

constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;
constexpr uint64_t kChunkHeader = 8;
constexpr uint64_t kChunkLengthField = 4;
constexpr uint64_t kChunkCrc = 4;

// Every piece opens with its IHDR chunk header, stored plain or complemented.
constexpr uint8_t kIhdrHeader[kChunkHeader] = {0x00, 0x00, 0x00, 0x0D, 'I', 'H', 'D', 'R'};

// The byte a piece is stored with when its IHDR header starts at the bytes (count of them,
// fewer only where the end of the file cuts the header): 0x00 for a plain piece, 0xFF for a
// complemented one, or -1 when no piece starts there.
int piece_form_at(const uint8_t* bytes, size_t count = kChunkHeader) {
    for (const uint8_t form : {uint8_t{0x00}, uint8_t{0xFF}}) {
        bool same = count > 0;
        for (size_t i = 0; i < count && same; ++i)
            same = static_cast<uint8_t>(bytes[i] ^ form) == kIhdrHeader[i];
        if (same) return form;
    }
    return -1;
}

// A piece's header with its IHDR's width and height: the first 16 bytes of the piece.
constexpr size_t kIhdrStart = 16;

PieceHeader piece_header_of(const uint8_t* bytes, size_t count, int form) {
    if (count < kIhdrStart) return {};
    uint8_t size[8];
    for (size_t i = 0; i < 8; ++i) size[i] = static_cast<uint8_t>(bytes[kChunkHeader + i] ^ form);
    return {read_be32(size), read_be32(size + 4)};
}

// Reads for the walk; remembers the first offset that could not be read.
struct WalkReader {
    BlockReader blocks;
    uint64_t size;
    const DataFinder& next_data;
    uint64_t failed_at = kNoFailure;

    static constexpr uint64_t kNoFailure = ~uint64_t{0};

    bool get(uint64_t offset, size_t length, uint8_t* out, bool through_cache = true) {
        if (failed_at != kNoFailure) return false;
        if (through_cache ? blocks.get(offset, length, out)
                          : blocks.get_through(offset, length, out))
            return true;
        failed_at = offset;
        return false;
    }

    // The form of the piece that starts at offset, or -1. Where the end of the file cuts the
    // header, the bytes that remain decide once they hold the whole length field: a cut
    // piece is still a piece, while a shorter tail is padding of the piece before it.
    // With a piece there, its IHDR's width and height go into noted (which the reads of the
    // header bring along: they lie in the same block).
    int piece_form(uint64_t offset, PieceHeader* noted = nullptr) {
        uint8_t header[kIhdrStart];
        const uint64_t left = size - offset;
        const size_t count = static_cast<size_t>(std::min<uint64_t>(kChunkHeader, left));
        const size_t with_size =
            noted ? static_cast<size_t>(std::min<uint64_t>(kIhdrStart, left)) : count;
        if (count < kChunkLengthField || !get(offset, with_size, header)) return -1;
        const int form = piece_form_at(header, count);
        if (form >= 0 && noted) *noted = piece_header_of(header, with_size, form);
        return form;
    }

    // The first offset from `from` on, and below limit (at most size), where a piece starts;
    // nothing when none does. The bytes of a header that starts below limit are read up to
    // its end; none further. A hole of a sparse file is passed over unread: its zeros hold
    // no header, though the last three of them may be the first bytes of one.
    std::optional<uint64_t> next_piece_start(uint64_t from, uint64_t limit) {
        constexpr size_t kScanBlock = 65536;
        std::vector<uint8_t> block(kScanBlock);
        const uint64_t scan_end = std::min(size, limit + (kChunkHeader - 1));
        for (uint64_t at = from; at < limit && scan_end - at >= kChunkHeader;) {
            if (next_data) {
                const uint64_t data = next_data(at);
                if (data - at > kChunkHeader - 1) {
                    at = data - (kChunkHeader - 1);
                    continue;
                }
            }
            const size_t want = static_cast<size_t>(std::min<uint64_t>(kScanBlock, scan_end - at));
            if (!get(at, want, block.data(), false)) return std::nullopt;
            for (size_t i = 0; i + kChunkHeader <= want && at + i < limit; ++i) {
                if ((block[i] == 0x00 || block[i] == 0xFF) && piece_form_at(&block[i]) >= 0)
                    return at + i;
            }
            at += want - (kChunkHeader - 1);
        }
        return std::nullopt;
    }
};

// Where a piece ends: at the next piece start (or the end of the file), or, when the search
// for that start reached the limit it was given, unknown yet: it goes on from `at`.
struct PieceEnd {
    uint64_t at = 0;
    bool known = true;
};

// The next piece start from `from` on, searched below limit, as a piece's end.
PieceEnd search_from(WalkReader& reader, uint64_t from, uint64_t limit) {
    if (from >= limit) return {from, from >= reader.size};
    const std::optional<uint64_t> start = reader.next_piece_start(from, limit);
    if (start) return {*start, true};
    return {limit, limit >= reader.size};
}

// Where the piece that starts at pos ends. Its chunks (read with the piece's form) run
// through IEND. Bytes after IEND up to the next piece belong to the piece: the decoder never
// reads them. A chunk that cannot be one, one that runs past the end of the file, or the IHDR
// of another picture (a missing IEND) ends the piece at the next piece start, or at the end.
// A search for the next start looks below limit only.
PieceEnd piece_end_from(WalkReader& reader, uint64_t pos, uint8_t form, uint64_t limit) {
    const uint64_t size = reader.size;
    uint64_t at = pos;
    while (true) {
        if (size - at < kChunkHeader) return {size, true};
        uint8_t header[kChunkHeader];
        if (!reader.get(at, kChunkHeader, header)) return {size, true};
        if (at != pos && piece_form_at(header) >= 0) return {at, true};
        for (uint8_t& byte : header) byte ^= form;
        const uint32_t length = read_be32(header);
        const bool chunk = length <= kMaxChunkLength && is_chunk_type(header + 4);
        if (!chunk || size - at - kChunkHeader < uint64_t{length} + kChunkCrc)
            return search_from(reader, at + 1, limit);
        at += kChunkHeader + length + kChunkCrc;
        if (std::memcmp(header + 4, "IEND", 4) == 0) break;
    }
    if (at >= size || reader.piece_form(at) >= 0) return {at, true};
    return search_from(reader, at, limit);
}

// Walks on from the piece start pos, adding each start to starts, until the first start at
// or after until, or until a search for a start reaches until; returns where the walk
// stopped. A read that fails is left in the reader.
PieceEnd walk_from(WalkReader& reader, uint64_t pos, uint64_t until, PieceStarts& found) {
    PieceEnd end{pos, true};
    while (end.known && end.at < reader.size && end.at < until) {
        PieceHeader header;
        const int form = reader.piece_form(end.at, &header);
        if (form < 0) break;  // a read failed: every position the walk reaches is a start
        found.starts.push_back(end.at);
        found.headers.push_back(header);
        end = piece_end_from(reader, end.at, static_cast<uint8_t>(form), until);
    }
    return end;
}

// One stretch of the archive walked on its own, from the first piece start it finds at or
// after its beginning. Once the walk before it reaches one of these starts, the rest are the
// ones that walk would find too: from a piece start on, the walk depends on nothing else.
// Every search a stretch makes ends at its end, so that no byte is scanned by two stretches:
// the search that reaches it is taken on by the next stretch, which searched from there.
struct Stretch {
    uint64_t begin = 0;
    uint64_t end = 0;
    std::optional<uint64_t> first;  // the first piece start at or after begin, below end
    PieceStarts found;              // the starts from first on, below end, with their headers
    PieceEnd exit;                  // where the walk left the stretch
    bool failed = false;
};

void walk_stretch(const ArchiveReader& read, uint64_t size, const DataFinder& next_data,
                  Stretch& stretch) {
    try {
        WalkReader reader{BlockReader(read, size), size, next_data};
        stretch.first =
            stretch.begin == 0 ? 0 : reader.next_piece_start(stretch.begin, stretch.end);
        stretch.exit = stretch.first ? walk_from(reader, *stretch.first, stretch.end, stretch.found)
                                     : PieceEnd{stretch.end, stretch.end >= size};
        stretch.failed = reader.failed_at != WalkReader::kNoFailure ||
                         (stretch.begin == 0 && stretch.found.starts.empty());
    } catch (const std::bad_alloc&) {
        stretch.failed = true;  // the walk on one thread tries again
    }
}

// Walks the stretches, the first on this thread and each other one on a thread of its own
// where one can be had.
void walk_stretches(const ArchiveReader& read, uint64_t size, const DataFinder& next_data,
                    std::vector<Stretch>& stretches) {
    run_parts_on_threads(stretches.size(),
                         [&](size_t k) { walk_stretch(read, size, next_data, stretches[k]); });
}

// Joins the stretches into the walk from 0, walking on where the walk before a stretch does
// not meet its starts. A search that the walk before a stretch left unfinished ends at the
// stretch's first start, found already, unless it went on from beyond that start; then it is
// made again from there. Nothing when a read fails.
std::optional<PieceStarts> join_stretches(const ArchiveReader& read, uint64_t size,
                                          const DataFinder& next_data,
                                          const std::vector<Stretch>& stretches) {
    PieceStarts joined = stretches[0].found;
    PieceEnd pos = stretches[0].exit;
    WalkReader reader{BlockReader(read, size), size, next_data};
    for (size_t k = 1; k < stretches.size() && pos.at < size; ++k) {
        const Stretch& stretch = stretches[k];
        if (!pos.known) {
            if (!stretch.first) {
                const uint64_t on = std::max(pos.at, stretch.end);
                pos = {on, on >= size};
            } else if (*stretch.first >= pos.at) {
                pos = {*stretch.first, true};
            } else {
                pos = search_from(reader, pos.at, stretch.end);
            }
        }
        while (pos.known && pos.at < size && pos.at < stretch.end) {
            const std::vector<uint64_t>& starts = stretch.found.starts;
            const auto met = std::lower_bound(starts.begin(), starts.end(), pos.at);
            if (met != starts.end() && *met == pos.at) {
                const auto from = stretch.found.headers.begin() + (met - starts.begin());
                joined.starts.insert(joined.starts.end(), met, starts.end());
                joined.headers.insert(joined.headers.end(), from, stretch.found.headers.end());
                pos = stretch.exit;
                break;
            }
            // One piece further on this thread, then look again.
            PieceHeader header;
            const int form = reader.piece_form(pos.at, &header);
            if (form < 0) return std::nullopt;
            joined.starts.push_back(pos.at);
            joined.headers.push_back(header);
            pos = piece_end_from(reader, pos.at, static_cast<uint8_t>(form), stretch.end);
        }
        if (reader.failed_at != WalkReader::kNoFailure) return std::nullopt;
    }
    return joined;
}

}  // namespace

PieceStarts walk_piece_starts(const ArchiveReader& read, uint64_t size,
                              const DataFinder& next_data) {
    if (size == 0) return failed(PieceWalkError::empty);
    WalkReader reader{BlockReader(read, size), size, next_data};
    PieceStarts result;
    for (uint64_t pos = 0; pos < size;) {
        PieceHeader header;
        const int form = reader.piece_form(pos, &header);
        if (form < 0) break;  // only at 0: every later position is a start the walk found
        result.starts.push_back(pos);
        result.headers.push_back(header);
        pos = piece_end_from(reader, pos, static_cast<uint8_t>(form), size).at;
    }
    if (reader.failed_at != WalkReader::kNoFailure) {
        return failed(PieceWalkError::read_failed, reader.failed_at);
    }
    if (result.starts.empty()) return failed(PieceWalkError::not_a_picture);
    result.end = size;
    return result;
}

PieceStarts walk_piece_starts(const ArchiveReader& read, uint64_t size, int threads,
                              uint64_t min_stretch, const DataFinder& next_data) {
    const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(std::max(threads, 1)),
                                              size / std::max<uint64_t>(min_stretch, 1));
    if (count <= 1) return walk_piece_starts(read, size, next_data);
    std::vector<Stretch> stretches(static_cast<size_t>(count));
    for (size_t k = 0; k < stretches.size(); ++k) {
        stretches[k].begin = size / count * k;
        stretches[k].end = k + 1 < stretches.size() ? size / count * (k + 1) : size;
    }
    walk_stretches(read, size, next_data, stretches);
    // Anything but a clean walk of every stretch is left to the walk on one thread, which
    // finds the same failure at the same place as ever.
    for (const Stretch& stretch : stretches)
        if (stretch.failed) return walk_piece_starts(read, size, next_data);
    std::optional<PieceStarts> joined = join_stretches(read, size, next_data, stretches);
    if (!joined) return walk_piece_starts(read, size, next_data);
    joined->end = size;
    return std::move(*joined);
}

PieceStarts find_piece_starts(const InputFile& archive, int threads) {
    const ArchiveReader read = [&archive](uint64_t offset, size_t length, uint8_t* buffer) {
        return read_at(archive, offset, length, buffer);
    };
    const DataFinder next_data = [&archive](uint64_t offset) {
        return next_data_at(archive, offset);
    };
    return walk_piece_starts(read, file_size(archive), threads, kMinWalkStretch, next_data);
}

}  // namespace morvick
