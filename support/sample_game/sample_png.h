#pragma once

// A small PNG encoder for synthetic pictures, on libpng's write side. It makes the pictures of
// the sample game's image archive and the fixtures of the image tests: any colour type and bit
// depth, palettes with or without transparency, interlacing, and a private ancillary chunk that
// pads a stream to an exact length. The helpers below turn a stream into an archive piece
// (signature dropped, optionally complemented) and build raw chunks for damaged fixtures.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/png_write.h"

namespace morvick {

// PNG colour types, as stored in IHDR.
using PngColour = PngColourType;

// Samples per pixel of a colour type: 1, 3, 1, 2 or 4.
int png_channels(PngColour colour);

// The picture to encode.
//
// samples: height rows of width × png_channels(colour) samples, rows without gaps, in the order
// the PNG stores them (R G B A, grey then alpha, or the palette index). At a bit depth of 8 or
// less each sample takes one byte holding its value (0 .. 2^depth - 1; the encoder packs small
// depths). At 16 bits each sample takes two bytes, high byte first.
struct PngPicture {
    int32_t width = 0;
    int32_t height = 0;
    PngColour colour = PngColour::rgb;
    int bit_depth = 8;  // 1, 2, 4, 8 or 16, as the colour type allows
    std::vector<uint8_t> samples;

    // Palette pictures: red, green, blue per entry, 1 to 256 entries.
    std::vector<uint8_t> palette;
    // Palette pictures: a tRNS chunk with one alpha byte per entry (at most one per entry);
    // empty writes no tRNS.
    std::vector<uint8_t> palette_alpha;
    // Grey and truecolour pictures: a tRNS chunk naming one transparent colour (grey uses
    // trans_red as its grey level).
    bool has_trans_colour = false;
    uint16_t trans_red = 0;
    uint16_t trans_green = 0;
    uint16_t trans_blue = 0;
};

struct PngOptions {
    bool interlaced = false;    // Adam7
    int compression_level = 6;  // zlib level 0 to 9
    bool filters = true;        // false: every row unfiltered (quick to write)
    // Size of the data of a private ancillary chunk "prVt" placed after IHDR; -1 writes none.
    // The chunk adds 12 + size bytes to the stream.
    int64_t private_chunk_size = -1;
};

// The complete PNG stream, signature included; empty when libpng refuses the picture
// (inconsistent sizes, colour type and depth, palette).
std::vector<uint8_t> encode_png(const PngPicture& picture, const PngOptions& options = {});

// The type of the padding chunk: ancillary, private, safe to copy.
inline constexpr std::string_view kPrivateChunkType = "prVt";

// Bytes one chunk takes in a stream: length, type, data and CRC.
inline constexpr size_t kChunkOverhead = 12;

// Pads a stream (with or without signature) to exactly total_length bytes by inserting a
// "prVt" chunk of zeros right after IHDR. False, and the stream unchanged, when the stream has
// no IHDR at its start or total_length is less than its length + 12.
bool pad_png_to(std::vector<uint8_t>& stream, size_t total_length);

// One raw chunk: 4-byte big-endian length, the 4-byte type, the data and its CRC. The type
// need not be valid, so damaged fixtures can be built with it.
std::vector<uint8_t> png_chunk(std::string_view type, std::span<const uint8_t> data);

// The CRC-32 of a chunk's type and data, as PNG stores it.
uint32_t png_chunk_crc(std::string_view type, std::span<const uint8_t> data);

// The 8-byte PNG signature.
inline constexpr uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// A stream as an image archive stores it: without the 8-byte signature and, when complemented,
// with every byte replaced by its bitwise complement. A stream without the signature is
// returned (complemented if asked) unchanged.
std::vector<uint8_t> png_as_piece(std::span<const uint8_t> stream, bool complemented);

}  // namespace morvick
