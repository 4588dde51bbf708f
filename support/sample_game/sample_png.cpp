/*
 * Turns raw sample rows into a PNG stream and edits such streams at the chunk level. encode_png
 * checks the picture's sizes, points a row table into the caller's samples, hands a layout to
 * write_png_stream and, if asked, passes the result to pad_png_to. Padding finds the end of IHDR,
 * builds a chunk with its CRC and splices it in there. Failures come back as an empty vector or
 * false, and no state is kept between calls.
 */
#include "support/sample_game/sample_png.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/byte_order.h"
#include "platform/png_write.h"

namespace morvick {

namespace {

bool has_signature(std::span<const uint8_t> stream) {
    return stream.size() >= 8 && std::memcmp(stream.data(), kPngSignature, 8) == 0;
}

// Where the chunk after IHDR begins, or 0 when the stream does not start with an IHDR.
size_t end_of_ihdr(std::span<const uint8_t> stream) {
    const size_t start = has_signature(stream) ? 8 : 0;
    // Asking for 20 bytes past the start also keeps the subtraction in the length check below from
    // wrapping. With a signature and the usual 13 data bytes the result is 8 + 12 + 13 = 33;
    // without the signature it is 25.
    if (stream.size() < start + 8 + kChunkOverhead) return 0;
    if (std::memcmp(stream.data() + start + 4, "IHDR", 4) != 0) return 0;
    const uint32_t length = read_be32(stream.data() + start);
    if (length > stream.size() - start - kChunkOverhead) return 0;
    return start + kChunkOverhead + length;
}

}  // namespace

int png_channels(PngColour colour) {
    switch (colour) {
        case PngColour::grey:
        case PngColour::palette:
            return 1;
        case PngColour::grey_alpha:
            return 2;
        case PngColour::rgb:
            return 3;
        case PngColour::rgb_alpha:
            return 4;
    }
    // Reached only by a value outside the enumerators; encode_png takes the 0 as a refusal.
    return 0;
}

std::vector<uint8_t> encode_png(const PngPicture& picture, const PngOptions& options) {
    const int channels = png_channels(picture.colour);
    if (channels == 0 || picture.width <= 0 || picture.height <= 0) return {};
    // 768 bytes are 256 entries of three; a palette of 48 bytes has 16 entries and so takes at
    // most 16 alpha bytes.
    if (picture.colour == PngColour::palette &&
        (picture.palette.empty() || picture.palette.size() % 3 != 0 ||
         picture.palette.size() > 768 || picture.palette_alpha.size() > picture.palette.size() / 3))
        return {};
    // Depths below 8 still use a whole byte per sample here. A 16-bit rgb row 10 pixels wide takes
    // 10 * 3 * 2 = 60 bytes.
    const size_t sample_bytes = picture.bit_depth == 16 ? 2 : 1;
    const size_t row_bytes = static_cast<size_t>(picture.width) * channels * sample_bytes;
    // The exact match keeps every row pointer built below inside the samples.
    if (picture.samples.size() != row_bytes * static_cast<size_t>(picture.height)) return {};

    // The writer takes the rows through non-const pointers but only reads them.
    std::vector<uint8_t*> rows(static_cast<size_t>(picture.height));
    auto* base = const_cast<uint8_t*>(picture.samples.data());
    for (size_t r = 0; r < rows.size(); ++r) rows[r] = base + r * row_bytes;

    PngLayout layout;
    layout.width = picture.width;
    layout.height = picture.height;
    layout.bit_depth = picture.bit_depth;
    layout.colour = picture.colour;
    layout.interlaced = options.interlaced;
    layout.compression_level = options.compression_level;
    layout.filters = options.filters;
    // Declared at function scope because the layout keeps only a pointer to it, which must stay
    // valid through write_png_stream.
    const PngTransparentColour trans{picture.trans_red, picture.trans_green, picture.trans_blue};
    if (picture.colour == PngColour::palette) {
        layout.palette = picture.palette;
        layout.palette_alpha = picture.palette_alpha;
    } else if (picture.has_trans_colour) {
        layout.transparent_colour = &trans;
    }
    layout.expected_size = row_bytes * rows.size() / 2 + 1024;
    std::vector<uint8_t> stream = write_png_stream(layout, rows);
    if (stream.empty()) return {};
    // A size of 0 still inserts a chunk, with no data; a negative size skips the step. If padding
    // fails, the finished stream is dropped too.
    if (options.private_chunk_size >= 0 &&
        !pad_png_to(stream, stream.size() + kChunkOverhead +
                                static_cast<size_t>(options.private_chunk_size)))
        return {};
    return stream;
}

bool pad_png_to(std::vector<uint8_t>& stream, size_t total_length) {
    const size_t insert_at = end_of_ihdr(stream);
    if (insert_at == 0 || total_length < stream.size() + kChunkOverhead) return false;
    // Padding 1000 bytes to 1100 leaves 1100 - 1000 - 12 = 88 data bytes. The check above keeps
    // this from going below zero.
    const size_t data_size = total_length - stream.size() - kChunkOverhead;
    // PNG limits a chunk's length field to 2^31 - 1.
    if (data_size > 0x7FFFFFFF) return false;
    const std::vector<uint8_t> zeros(data_size, 0);
    const std::vector<uint8_t> chunk = png_chunk(kPrivateChunkType, zeros);
    stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(insert_at), chunk.begin(),
                  chunk.end());
    return true;
}

uint32_t png_chunk_crc(std::string_view type, std::span<const uint8_t> data) {
    // A null buffer makes zlib return the starting value, so passing one for empty data would lose
    // the CRC of the type; hence the emptiness test below.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(type.data()), static_cast<uInt>(type.size()));
    // crc32 takes at most 4 GiB at a time; chunks are far smaller.
    if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    return static_cast<uint32_t>(crc);
}

std::vector<uint8_t> png_chunk(std::string_view type, std::span<const uint8_t> data) {
    std::vector<uint8_t> chunk(kChunkOverhead + data.size(), 0);
    write_be32(chunk.data(), static_cast<uint32_t>(data.size()));
    // Characters past the fourth are dropped here and from the CRC alike.
    for (size_t i = 0; i < 4 && i < type.size(); ++i) chunk[4 + i] = static_cast<uint8_t>(type[i]);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    write_be32(chunk.data() + 8 + data.size(), png_chunk_crc(type.substr(0, 4), data));
    return chunk;
}

std::vector<uint8_t> png_as_piece(std::span<const uint8_t> stream, bool complemented) {
    // The signature is looked for in the plain bytes, before any complementing.
    const size_t skip = has_signature(stream) ? 8 : 0;
    std::vector<uint8_t> piece(stream.begin() + static_cast<std::ptrdiff_t>(skip), stream.end());
    if (complemented)
        for (uint8_t& byte : piece) byte = static_cast<uint8_t>(~byte);
    return piece;
}

}  // namespace morvick
