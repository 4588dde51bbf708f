#include "image/piece_starts.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace morvick {

namespace {

// Forward reads through a block cache: the walk reads only 8-byte chunk headers, many of
// which share a block.
class BlockReader {
  public:
    BlockReader(const ArchiveReader& read, uint64_t size) : read_(read), size_(size) {}

    // Copies length bytes from offset; the caller has checked they lie inside the archive.
    bool get(uint64_t offset, size_t length, uint8_t* out) {
        if (offset < block_start_ || offset + length > block_start_ + block_.size()) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlockSize, size_ - offset));
            block_.resize(std::max(want, length));
            const size_t got = read_(offset, block_.size(), block_.data());
            block_.resize(got);
            block_start_ = offset;
            if (got < length) return false;
        }
        std::memcpy(out, block_.data() + (offset - block_start_), length);
        return true;
    }

  private:
    static constexpr size_t kBlockSize = 65536;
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

PieceStarts failed(std::string text) {
    PieceStarts result;
    result.error = std::move(text);
    return result;
}

std::string structure_error(size_t piece, uint64_t offset) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "res.mipの%03zu番の画像（%" PRIu64
                  "バイト目）がPNGのチャンク構造になっていません",
                  piece, offset);
    return text;
}

std::string read_error(uint64_t offset) {
    char text[120];
    std::snprintf(text, sizeof text, "res.mipの%" PRIu64 "バイト目が読めませんでした", offset);
    return text;
}

uint32_t be32(const uint8_t* in) {
    return (uint32_t{in[0]} << 24) | (uint32_t{in[1]} << 16) | (uint32_t{in[2]} << 8) | in[3];
}

constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;
constexpr uint64_t kChunkHeader = 8;
constexpr uint64_t kChunkCrc = 4;

}  // namespace

PieceStarts walk_piece_starts(const ArchiveReader& read, uint64_t size) {
    if (size == 0) return failed("res.mipに画像がありません");
    BlockReader reader(read, size);
    PieceStarts result;
    uint64_t pos = 0;
    while (pos < size) {
        const size_t piece = result.starts.size();
        uint8_t first = 0;
        if (!reader.get(pos, 1, &first)) return failed(read_error(pos));
        if (first != 0x00 && first != 0xFF) return failed(structure_error(piece, pos));
        result.starts.push_back(pos);
        uint64_t at = pos;
        while (true) {
            if (size - at < kChunkHeader) {  // a header cut by the end of the file
                at = size;
                break;
            }
            uint8_t header[kChunkHeader];
            if (!reader.get(at, kChunkHeader, header)) return failed(read_error(at));
            for (uint8_t& byte : header) byte ^= first;
            const uint32_t length = be32(header);
            if (length > kMaxChunkLength || !is_chunk_type(header + 4))
                return failed(structure_error(piece, at));
            const uint64_t room = size - at - kChunkHeader;
            if (room < length + kChunkCrc) {  // data or CRC cut by the end of the file
                at = size;
                break;
            }
            at += kChunkHeader + length + kChunkCrc;
            if (std::memcmp(header + 4, "IEND", 4) == 0) break;
        }
        pos = at;
    }
    result.end = size;
    result.ok = true;
    return result;
}

PieceStarts find_piece_starts(const InputFile& archive) {
    const ArchiveReader read = [&archive](uint64_t offset, size_t length, uint8_t* buffer) {
        return read_at(archive, offset, length, buffer);
    };
    return walk_piece_starts(read, file_size(archive));
}

}  // namespace morvick
