#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvick {

// What the pixel buffer and the alpha plane of a DecodedImage hold.
enum class ColourKind : int32_t {
    rgb = 0,        // three bytes per pixel, no alpha plane (palette pictures once expanded)
    rgb_alpha = 1,  // three bytes per pixel and the alpha plane
    paletted = 2,   // a palette picture that was not read because of its size
};

// The largest picture that is decoded; larger ones become the stand-in picture.
inline constexpr int32_t kMaxPictureWidth = 800;
inline constexpr int32_t kMaxPictureHeight = 600;
// The picture that takes the place of one that is too large or cannot be decoded: all zeros.
inline constexpr int32_t kStandInWidth = 80;
inline constexpr int32_t kStandInHeight = 60;

// Capacities of the picture buffers: 800 x 600 pixels of four bytes, one alpha byte each,
// one row address per row, 256 palette entries of three bytes.
inline constexpr size_t kPixelBufferSize = 1920000;
inline constexpr size_t kAlphaPlaneSize = 480000;
inline constexpr size_t kRowTableSize = 600;
inline constexpr size_t kPaletteBufferSize = 768;
// The stream buffer a piece is read into: signature, piece, zeros up to this size. A stream
// reads as zeros past its piece up to here; a longer piece is read up to its own end.
inline constexpr size_t kPieceBufferSize = 2097152;
inline constexpr size_t kPngSignatureSize = 8;

// One picture being decoded: the stream to read and the buffers the picture goes into.
// The buffers belong to the caller (see PictureBuffers) and are reused for every picture.
struct DecodedImage {
    const uint8_t* data = nullptr;  // the PNG stream: signature, then the piece
    size_t data_size = 0;           // bytes stored at data
    size_t stream_limit = 0;        // reads are served up to here, as zeros past data_size
    size_t read_pos = 0;            // offset of the next byte read_piece_bytes delivers
    int32_t width = 0;
    int32_t height = 0;
    ColourKind kind = ColourKind::rgb;
    uint8_t* pixels = nullptr;   // kPixelBufferSize bytes: rows of width RGB triples
    uint8_t* alpha = nullptr;    // kAlphaPlaneSize bytes: width x height alpha bytes
    uint8_t** rows = nullptr;    // kRowTableSize row addresses for the decoder
    uint8_t* palette = nullptr;  // kPaletteBufferSize bytes: RGB per palette entry
};

// The working buffers of one picture at a time, allocated once and reused.
struct PictureBuffers {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kPixelBufferSize);
    std::vector<uint8_t> alpha = std::vector<uint8_t>(kAlphaPlaneSize);
    std::vector<uint8_t*> rows = std::vector<uint8_t*>(kRowTableSize);
    std::vector<uint8_t> palette = std::vector<uint8_t>(kPaletteBufferSize);

    // A DecodedImage on these buffers that reads the given stream. A stream shorter than the
    // piece buffer reads as zeros up to kPieceBufferSize.
    DecodedImage image_for(const uint8_t* stream, size_t stream_size);
};

enum class DecodeStatus {
    decoded,    // the picture is in the buffers
    oversized,  // wider than 800 or taller than 600: not read, the 80 x 60 zeros stand in
    damaged,    // the decoder failed: the 80 x 60 zeros stand in
};

// Decodes the PNG stream of the image into its buffers: RGB rows in pixels and, for a picture
// with alpha, the alpha plane. Truecolour (2), palette (3) and truecolour with alpha (6) at
// 8 bits are read as stored, palettes expanded by hand (tRNS is not used). Other formats are
// brought to the nearest of those by the library: grey to RGB, grey with alpha to RGB with
// alpha, 16-bit samples cut to 8, small palette indices unpacked. The palette buffer is
// cleared first, so an index past the palette reads zeros. For the stand-in, kind keeps what
// the colour type gave (rgb when the header could not be read) and the first 80 x 60 pixels
// and alpha bytes are zero.
DecodeStatus decode_png(DecodedImage& image);

// The decoder's read function: delivers count bytes of the stream from read_pos on; a request
// past the stream limit is refused through the decoder's error handling.
void read_piece_bytes(png_structp decoder, png_bytep destination, size_t count);

}  // namespace morvick
