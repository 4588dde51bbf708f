#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/resample.h"
#include "platform/block_cache.h"

// The inflater of the pictures decoded whole.
struct libdeflate_decompressor;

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
// The row sums of shrinking while decoding: those of the RGB rows, then those of the alpha
// rows, at the largest width.
inline constexpr size_t kColourRowSums = row_resampler_sums(kMaxPictureWidth, 3);
inline constexpr size_t kRowSumsSize = kColourRowSums + row_resampler_sums(kMaxPictureWidth, 1);
// How far a stream reads: signature, piece, zeros up to this size. A stream reads as zeros
// past its piece up to here; a longer piece is read up to its own end.
inline constexpr size_t kPieceBufferSize = 2097152;
// The bytes of a stream held at once: a piece is read a window at a time as the decoder goes.
// A window that stays in the processor's cache while it is decoded, rather than the whole
// stream, keeps sixteen threads from each holding and streaming megabytes through memory.
inline constexpr size_t kStreamWindow = 65536;
inline constexpr size_t kPngSignatureSize = 8;
// The longest piece that is decoded; a longer one is not read and counts as damaged. The
// largest stream a picture of at most 800 x 600 can have is its image data stored without
// compression at 16 bits with alpha, 600 rows of 6,401 bytes (3.84 MB with the framing), plus
// whatever ancillary chunks it carries: four times that leaves room for generous ones, while
// the time a piece can cost stays bounded. Memory does not grow with the cap: a piece is read
// a window at a time.
inline constexpr uint64_t kMaxPieceLength = 16777216;

// The most the decoder may hold at once for one picture. Reading a picture of at most 800 x 600
// takes well under a tenth of this whatever its format: two rows of at most 800 pixels of 8
// bytes (16-bit truecolour with alpha), the inflate state and its 32 KiB window, one 8 KiB
// piece of image data at a time, the palette and the decoder's own structures. The chunks that
// libpng would read whole into memory (texts, palettes of suggestion, profiles and the like)
// are skipped unread, since the conversion uses none of them. A request past this allowance is
// refused, and the picture counts as damaged.
inline constexpr size_t kDecoderAllowance = 1048576;
// Of the decoder's memory, what a thread keeps from one picture to the next: more than the
// dozen blocks an ordinary picture takes.
inline constexpr size_t kDecoderKeptBytes = 262144;

// The most image data of a sound picture that is inflated whole (see WholePicture): an
// 800 x 600 picture of four-byte pixels, a filter byte before each row, of which an interlaced
// one has 1,125 in its seven passes.
inline constexpr size_t kMaxInflatedImageData = 800 * 600 * 4 + 1125;

// Where a stream longer than the bytes held at once comes from: load(context, offset) puts the
// stream's bytes from offset on into the buffer the image's data points to, as many as that
// buffer takes or the stream has left, and returns their count (0 when it has none to give).
struct StreamSource {
    size_t (*load)(void* context, size_t offset) = nullptr;
    void* context = nullptr;
};

struct WholePicture;

// One picture being decoded: the stream to read and the buffers the picture goes into.
// The buffers belong to the caller (see PictureBuffers) and are reused for every picture.
struct DecodedImage {
    const uint8_t* data = nullptr;  // stream bytes from window_start on
    size_t data_size = 0;           // bytes stored at data
    size_t window_start = 0;        // the stream offset of data[0]
    size_t stream_size = 0;         // bytes in the stream; the ones not at data come from source
    size_t stream_limit = 0;        // reads are served up to here, as zeros past stream_size
    StreamSource source;            // refills data when a read leaves it
    size_t read_pos = 0;            // offset of the next byte read_piece_bytes delivers
    size_t decoder_peak = 0;        // the most the decoder held at once in the last decode
    int32_t width = 0;
    int32_t height = 0;
    ColourKind kind = ColourKind::rgb;
    uint8_t* pixels = nullptr;             // kPixelBufferSize bytes: rows of width RGB triples
    uint8_t* alpha = nullptr;              // kAlphaPlaneSize bytes: width x height alpha bytes
    uint8_t** rows = nullptr;              // kRowTableSize row addresses for the decoder
    uint8_t* palette = nullptr;            // kPaletteBufferSize bytes: RGB per palette entry
    uint16_t* row_sums = nullptr;          // kRowSumsSize entries, for shrinking while decoding
    BlockCache* decoder_blocks = nullptr;  // the decoder's memory, kept between pictures
    WholePicture* whole = nullptr;         // the buffers of a picture decoded whole

    // Asked by the caller: a sound picture of the common formats (8-bit truecolour, palette or
    // truecolour with alpha, every checksum right, the image data exactly the rows) is
    // inflated and unfiltered whole, without libpng, into the same pixels; any other
    // stream is left to libpng, whose verdict then stands. False leaves every stream to libpng.
    bool decode_whole = true;
    // Told by the decoder: the last picture was decoded whole, without libpng.
    bool decoded_whole = false;

    // Asked by the caller: a picture read row by row is shrunk by shrink_scale as its rows
    // arrive (see RowResampler) rather than stored whole, which keeps the rows in work in the
    // processor's cache. Interlaced pictures, which arrive whole only after their last pass, and
    // the stand-in are stored whole as ever.
    bool shrink_rows = false;
    ResampleScale shrink_scale = ResampleScale::one_fifth;
    // Told by the decoder: the pixel buffer and, for a picture with alpha, the alpha plane hold
    // the shrunk planes, of shrunk_size; width and height stay those of the picture.
    bool shrunk = false;
    PlaneSize shrunk_size;
};

// Bytes that read as zeros until written, in pages of their own (see map_zeroed_pages). The
// system clears a page when it is first touched, rather than the whole block being cleared up
// front: a thread whose pictures are shrunk while they are decoded touches only the start of
// its pixel buffer and never pays for the rest.
class ZeroedBytes {
  public:
    explicit ZeroedBytes(size_t size);  // throws std::bad_alloc
    ~ZeroedBytes();
    ZeroedBytes(const ZeroedBytes&) = delete;
    ZeroedBytes& operator=(const ZeroedBytes&) = delete;
    uint8_t* data() const { return bytes_; }
    size_t size() const { return size_; }
    uint8_t* begin() const { return data(); }
    uint8_t* end() const { return data() + size_; }
    uint8_t& operator[](size_t i) const { return bytes_[i]; }

  private:
    uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
};

struct InflaterRelease {
    void operator()(libdeflate_decompressor* inflater) const;
};

// What the decoder of sound pictures keeps from one picture to the next: the picture's image
// data inflated whole, and the inflater. Each is made when a picture first needs it, and only
// the pages a picture reaches take memory. (The compressed image data, joined from its chunks,
// is held in the pixel buffer, which the picture's pixels reach only once it is inflated.)
struct WholePicture {
    std::unique_ptr<ZeroedBytes> inflated;  // kMaxInflatedImageData bytes and a little slack
    std::unique_ptr<libdeflate_decompressor, InflaterRelease> inflater;
};

// The working buffers of one picture at a time, allocated once and reused.
struct PictureBuffers {
    ZeroedBytes pixels = ZeroedBytes(kPixelBufferSize);
    ZeroedBytes alpha = ZeroedBytes(kAlphaPlaneSize);
    std::vector<uint8_t*> rows = std::vector<uint8_t*>(kRowTableSize);
    std::vector<uint8_t> palette = std::vector<uint8_t>(kPaletteBufferSize);
    std::vector<uint16_t> row_sums = std::vector<uint16_t>(kRowSumsSize);
    // What the decoder frees at the end of a picture, kept for the next one.
    BlockCache decoder_blocks = BlockCache(kDecoderKeptBytes);
    WholePicture whole;

    // A DecodedImage on these buffers that reads the given stream. A stream shorter than the
    // piece buffer reads as zeros up to kPieceBufferSize.
    DecodedImage image_for(const uint8_t* stream, size_t stream_size);
    // The same for a stream of stream_size bytes of which window holds the first window_size;
    // source brings in the others as the decoder reaches them.
    DecodedImage image_for(const uint8_t* window, size_t window_size, size_t stream_size,
                           StreamSource source);
};

enum class DecodeStatus {
    decoded,    // the picture is in the buffers
    oversized,  // wider than 800 or taller than 600: not read, the 80 x 60 zeros stand in
    damaged,    // the decoder failed: the 80 x 60 zeros stand in
    // The system had no memory for the decoder (not the allowance, which only damaged
    // pictures exceed): the 80 x 60 zeros stand in, but the picture may well be sound.
    out_of_memory,
};

// Decodes the PNG stream of the image into its buffers: RGB rows in pixels and, for a picture
// with alpha, the alpha plane. Truecolour (2), palette (3) and truecolour with alpha (6) at
// 8 bits are read as stored, palettes expanded by hand (tRNS is not used). Other formats are
// brought to the nearest of those by the library: grey to RGB, grey with alpha to RGB with
// alpha, 16-bit samples cut to 8, small palette indices unpacked. The palette buffer is
// cleared first, so an index past the palette reads zeros. For the stand-in, kind keeps what
// the colour type gave (rgb when the header could not be read) and the first 80 x 60 pixels
// and alpha bytes are zero. The decoder holds at most kDecoderAllowance bytes at once; the
// most it held is left in decoder_peak.
DecodeStatus decode_png(DecodedImage& image);

// Puts the stand-in picture in the buffers without decoding anything, for a piece that is not
// read at all: 80 x 60 zeros of kind rgb.
void set_stand_in(DecodedImage& image);

// Copies count bytes of the image's stream from offset on to destination, loading windows
// from its source as needed. False, and destination in part unwritten, when the stream ends
// before them or its source cannot serve them.
bool read_stream(DecodedImage& image, size_t offset, size_t count, uint8_t* destination);

// The decoder's read function: delivers count bytes of the stream from read_pos on; a request
// past the stream limit, or one the stream's source cannot serve, is refused through the
// decoder's error handling.
void read_piece_bytes(png_structp decoder, png_bytep destination, size_t count);

}  // namespace morvick
