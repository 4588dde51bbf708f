#include "image/inflate_whole.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "image/check_deflate.h"
#include "image/deinterlace_rows.h"
#include "platform/byte_order.h"

namespace morvick {

namespace {

constexpr uint8_t kSignature[kPngSignatureSize] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr size_t kChunkHeader = 8;  // length and type
constexpr size_t kChunkCrc = 4;
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;

bool is_type(const uint8_t* type, const char* name) {
    return std::memcmp(type, name, 4) == 0;
}

// The letters libpng takes in a chunk type: A to Z and a to z.
bool valid_type(const uint8_t* type) {
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = type[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

bool critical(const uint8_t* type) {
    return type[0] >= 'A' && type[0] <= 'Z';
}

// One chunk as the walk meets it.
struct Chunk {
    size_t at = 0;  // offset of its length field
    uint32_t length = 0;
    uint8_t type[4] = {};
    size_t end() const { return at + kChunkHeader + length + kChunkCrc; }
};

// The header of the chunk at offset, if the stream holds a valid one there.
bool read_chunk_header(DecodedImage& image, size_t at, Chunk& chunk) {
    uint8_t header[kChunkHeader];
    if (!read_stream(image, at, kChunkHeader, header)) return false;
    chunk.at = at;
    chunk.length = read_be32(header);
    std::memcpy(chunk.type, header + 4, 4);
    return chunk.length <= kMaxChunkLength && valid_type(chunk.type) &&
           chunk.end() <= image.stream_size;
}

// The chunk's data (read into `into` when given) checked against its CRC, in pieces through a
// small buffer when it is not kept.
bool read_checked(DecodedImage& image, const Chunk& chunk, uint8_t* into) {
    uint32_t crc = libdeflate_crc32(0, chunk.type, 4);
    const size_t data_at = chunk.at + kChunkHeader;
    if (into != nullptr) {
        if (!read_stream(image, data_at, chunk.length, into)) return false;
        crc = libdeflate_crc32(crc, into, chunk.length);
    } else {
        uint8_t buffer[4096];
        for (size_t done = 0; done < chunk.length;) {
            const size_t n = std::min(sizeof buffer, chunk.length - done);
            if (!read_stream(image, data_at + done, n, buffer)) return false;
            crc = libdeflate_crc32(crc, buffer, n);
            done += n;
        }
    }
    uint8_t stored[kChunkCrc];
    return read_stream(image, data_at + chunk.length, kChunkCrc, stored) &&
           read_be32(stored) == crc;
}

// What IHDR says, and what of it the walk takes.
struct Header {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t colour_type = 0;
    size_t pixel_bytes = 0;
    bool interlaced = false;
};

bool read_header(DecodedImage& image, Header& header) {
    uint8_t signature[kPngSignatureSize];
    if (!read_stream(image, 0, kPngSignatureSize, signature) ||
        std::memcmp(signature, kSignature, kPngSignatureSize) != 0)
        return false;
    Chunk chunk;
    uint8_t data[13];
    if (!read_chunk_header(image, kPngSignatureSize, chunk) || !is_type(chunk.type, "IHDR") ||
        chunk.length != sizeof data || !read_checked(image, chunk, data))
        return false;
    header.width = read_be32(data);
    header.height = read_be32(data + 4);
    const uint8_t bit_depth = data[8];
    header.colour_type = data[9];
    // Deflate, filter types 0 to 4, not interlaced or Adam7.
    const bool plain = data[10] == 0 && data[11] == 0 && data[12] <= 1;
    header.interlaced = data[12] == 1;
    header.pixel_bytes = header.colour_type == 2 ? 3 : header.colour_type == 3 ? 1 : 4;
    return plain && bit_depth == 8 &&
           (header.colour_type == 2 || header.colour_type == 3 || header.colour_type == 6) &&
           header.width >= 1 && header.width <= static_cast<uint32_t>(kMaxPictureWidth) &&
           header.height >= 1 && header.height <= static_cast<uint32_t>(kMaxPictureHeight);
}

// The chunks between IHDR and the first IDAT: a PLTE at most once, of 1 to 256 entries, and
// ancillary chunks, which libpng either skips or reads without any effect on the pixels.
// Leaves chunk on the first IDAT and the palette's entries in palette.
bool walk_to_image_data(DecodedImage& image, Chunk& chunk, uint8_t* palette, int& entries) {
    size_t at = kPngSignatureSize + kChunkHeader + 13 + kChunkCrc;
    entries = 0;
    for (;;) {
        if (!read_chunk_header(image, at, chunk)) return false;
        if (is_type(chunk.type, "IDAT")) return true;
        if (is_type(chunk.type, "PLTE")) {
            if (entries != 0 || chunk.length == 0 || chunk.length > kPaletteBufferSize ||
                chunk.length % 3 != 0 || !read_checked(image, chunk, palette))
                return false;
            entries = static_cast<int>(chunk.length / 3);
        } else if (critical(chunk.type) || !read_checked(image, chunk, nullptr)) {
            return false;
        }
        at = chunk.end();
    }
}

// The data of the run of IDAT chunks that starts with chunk, joined into joined. A run longer
// than capacity (the pixel buffer, which only an 800 x 600 picture with alpha stored without
// compression outgrows) is left to libpng, which takes a single chunk of up to 8,000,000 bytes
// without a word.
bool join_image_data(DecodedImage& image, Chunk chunk, uint8_t* joined, size_t capacity,
                     size_t& joined_size) {
    joined_size = 0;
    for (;;) {
        if (chunk.length > capacity - joined_size ||
            !read_checked(image, chunk, joined + joined_size))
            return false;
        joined_size += chunk.length;
        // The run ends where the stream does, or at a chunk of another type, which libpng does
        // not read.
        Chunk next;
        if (chunk.end() + kChunkHeader > image.stream_size ||
            !read_chunk_header(image, chunk.end(), next) || !is_type(next.type, "IDAT"))
            return true;
        chunk = next;
    }
}

// A zlib header libpng and the inflater read alike: deflate, no preset dictionary, the check
// bits right, and a window the image data cannot reach past. The inflater does not hold a
// stream to the window its header names, while libpng refuses a distance past it; a distance
// reaches back no further than the bytes inflated so far, so a window of 32 KiB, or one at
// least as long as the rows, is never reached past. (Encoders name a smaller window for a small
// picture.)
bool plain_zlib_header(const uint8_t* joined, size_t size, size_t rows_size) {
    if (size < 2) return false;
    const uint8_t method = joined[0];
    const uint8_t flags = joined[1];
    const unsigned window_log = (method >> 4) + 8u;
    return (method & 0x0F) == 8 && window_log <= 15 &&
           (window_log == 15 || rows_size <= (size_t{1} << window_log)) && (flags & 0x20) == 0 &&
           ((method << 8) | flags) % 31 == 0;
}

template <typename T>
T* made(std::unique_ptr<T>& held, size_t size) {
    if (!held) held = std::make_unique<T>(size);
    return held.get();
}

bool inflate_joined(WholePicture& whole, const uint8_t* joined, size_t joined_size,
                    uint8_t* inflated, size_t rows_size) {
    if (!plain_zlib_header(joined, joined_size, rows_size)) return false;
    if (!whole.inflater) {
        whole.inflater.reset(libdeflate_alloc_decompressor());
        if (!whole.inflater) throw std::bad_alloc();
    }
    size_t used = 0;
    size_t produced = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(
        whole.inflater.get(), joined, joined_size, inflated, rows_size, &used, &produced);
    if (result != LIBDEFLATE_SUCCESS || used != joined_size || produced != rows_size) return false;
    // libdeflate takes some codings that zlib refuses (too many codes, repeats past the lengths,
    // incomplete codes, symbols that have no meaning), which libpng would then refuse too: the
    // stream is walked again as zlib reads it, and left to libpng unless it ends just before
    // the Adler-32.
    constexpr size_t kZlibHeader = 2;
    constexpr size_t kAdler = 4;
    size_t end = 0;
    return check_deflate(joined + kZlibHeader, joined_size - kZlibHeader, end) &&
           end == joined_size - kZlibHeader - kAdler;
}

}  // namespace

void InflaterRelease::operator()(libdeflate_decompressor* inflater) const {
    libdeflate_free_decompressor(inflater);
}

bool inflate_whole(DecodedImage& image, FilteredRows& rows, bool& interlaced) {
    if (!image.decode_whole || image.whole == nullptr) return false;
    Header header;
    if (!read_header(image, header)) return false;
    Chunk chunk;
    uint8_t palette[kPaletteBufferSize];
    int entries = 0;
    if (!walk_to_image_data(image, chunk, palette, entries)) return false;
    if (header.colour_type == 3 && entries == 0) return false;

    const size_t row_bytes = header.pixel_bytes * header.width;
    const size_t rows_size = header.interlaced
                                 ? interlaced_size(header.width, header.height, header.pixel_bytes)
                                 : filtered_size(header.height, row_bytes);
    if (rows_size > kMaxInflatedImageData) return false;
    WholePicture& whole = *image.whole;
    uint8_t* joined = image.pixels;
    uint8_t* inflated = made(whole.inflated, kMaxInflatedImageData + kUnfilterSlack)->data();
    size_t joined_size = 0;
    if (!join_image_data(image, chunk, joined, kPixelBufferSize, joined_size) ||
        !inflate_joined(whole, joined, joined_size, inflated, rows_size))
        return false;
    rows = FilteredRows{inflated, header.height, row_bytes, header.pixel_bytes};
    if (header.interlaced
            ? !passes_filter_types_known(inflated, header.width, header.height, header.pixel_bytes)
            : !filter_types_known(rows))
        return false;
    interlaced = header.interlaced;

    image.width = static_cast<int32_t>(header.width);
    image.height = static_cast<int32_t>(header.height);
    if (header.colour_type == 3) {
        image.kind = ColourKind::paletted;
        std::memcpy(image.palette, palette, 3 * static_cast<size_t>(entries));
    } else {
        image.kind = header.colour_type == 6 ? ColourKind::rgb_alpha : ColourKind::rgb;
    }
    return true;
}

}  // namespace morvick
