// Sound pictures decoded whole, without the library: the bounded Paeth predictor against the
// plain one for every byte triple, the unfiltering against the definition of each filter, and
// every picture decoded both ways giving the same verdict, the same planes and the same reduced
// pixels in every mode, whether the whole decode takes it or leaves it to the library; and
// deflate codings written bit by bit that zlib refuses, refused by the walk that checks a stream
// before it is decoded whole and left to the library.

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/check_deflate.h"
#include "image/deflate_format.h"
#include "image/deinterlace_rows.h"
#include "image/paeth.h"
#include "image/process_picture.h"
#include "image/unfilter_rows.h"
#include "support/sample_game/sample_images.h"
#include "tests/image/image_fixtures.h"

namespace morvick {
namespace {

TEST(DecodeWhole, BoundedPaethIsThePlainPredictorForEveryTriple) {
    // All 256 * 256 * 256 = 16,777,216 triples go into one count of mismatches, checked once at
    // the end, so a wrong predictor gives one failure with a total instead of millions of
    // failures.
    uint32_t differing = 0;
    for (int b = 0; b < 256; ++b) {
        for (int c = 0; c < 256; ++c) {
            for (int a = 0; a < 256; ++a)
                differing += paeth_bounded(a, b, c) != paeth_plain(a, b, c);
        }
    }
    EXPECT_EQ(differing, 0u);
#if defined(__SSE2__)
    // Eight values of a at a time, for every b and c.
    differing = 0;
    for (int b = 0; b < 256; ++b) {
        for (int c = 0; c < 256; ++c) {
            // The bounds depend on b and c alone, so they are worked out once per pair and serve
            // all 32 vectors of a below. A change that made them depend on a would have to move
            // this call into the inner loop.
            const paeth_sse2::Bounds bounds = paeth_sse2::bounds(
                _mm_set1_epi16(static_cast<int16_t>(b)), _mm_set1_epi16(static_cast<int16_t>(c)));
            for (int a = 0; a < 256; a += 8) {
                const __m128i as = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(a)),
                                                 _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
                // _mm_store_si128 needs its target on a 16-byte boundary, which alignas gives.
                // Lane k holds the prediction for a + k, so the vector for a = 248 covers 248 to
                // 255 and no value of a is passed over.
                alignas(16) int16_t got[8];
                _mm_store_si128(reinterpret_cast<__m128i*>(got), paeth_sse2::predict(as, bounds));
                for (int k = 0; k < 8; ++k) differing += got[k] != paeth_plain(a + k, b, c);
            }
        }
    }
    EXPECT_EQ(differing, 0u);
#endif
}

// Each filter undone as PNG defines it, byte by byte.
void undo_by_definition(std::vector<uint8_t>& data, size_t rows, size_t row_bytes, size_t bpp) {
    // The row above the first one counts as zeros. From then on prior holds the last row already
    // undone, not its filtered bytes, because the predictors work on restored values.
    std::vector<uint8_t> prior(row_bytes, 0);
    for (size_t r = 0; r < rows; ++r) {
        // A row takes row_bytes + 1 bytes, its filter type first. The pointer is set past the
        // type, so row[-1] is the type and row[0] the first byte of pixels.
        uint8_t* row = data.data() + r * (row_bytes + 1) + 1;
        const uint8_t type = row[-1];
        for (size_t i = 0; i < row_bytes; ++i) {
            // The row is undone in place from left to right, so the byte bpp back is already
            // restored when it is read. In the first pixel there is nothing to the left, and a and
            // c are 0.
            const int a = i >= bpp ? row[i - bpp] : 0;
            const int b = prior[i];
            const int c = i >= bpp ? prior[i - bpp] : 0;
            // The sum a + b is taken in int, so it can reach 510 without wrapping before it is
            // halved. Type 0 falls through to a predictor of 0, and so would a type above 4; the
            // callers here use 0 to 4.
            const int predictor = type == 1   ? a
                                  : type == 2 ? b
                                  : type == 3 ? (a + b) / 2
                                  : type == 4 ? paeth_plain(a, b, c)
                                              : 0;
            // The addition wraps modulo 256, which the cast does: a filtered byte of 200 with a
            // predictor of 100 gives 300, stored as 44.
            row[i] = static_cast<uint8_t>(row[i] + predictor);
        }
        std::memcpy(prior.data(), row, row_bytes);
    }
}

TEST(DecodeWhole, UnfilteringMatchesTheDefinitionOfEachFilter) {
    // The seed is fixed, so each run has the same bytes and a failure can be repeated.
    std::mt19937 random(5);
    for (const size_t bpp : {size_t{1}, size_t{3}, size_t{4}}) {
        for (const size_t width :
             {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{17}, size_t{800}}) {
            // Paeth rows alone and in runs of 2, 3 and 9 (undone four, two or one at a time).
            for (const int mix : {0, 1, 2, 3}) {
                SCOPED_TRACE(testing::Message()
                             << bpp << " bytes, " << width << " wide, mix " << mix);
                const size_t rows = 9;
                const size_t row_bytes = width * bpp;
                // The slack lies after the last row and gets random bytes like the rest. It takes
                // part in the comparison below, so the unfiltering has to leave it, and the type
                // bytes, with the values they had.
                std::vector<uint8_t> data(filtered_size(rows, row_bytes) + kUnfilterSlack);
                for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
                for (size_t r = 0; r < rows; ++r) {
                    // Over the nine rows, mix 0 gives the types 0 1 2 3 4 0 1 2 3, mix 1 one run
                    // of nine Paeth rows, mix 2 an 1 before each pair of Paeth rows, and mix 3
                    // runs of three Paeth rows split by type 3, with a lone Paeth row at the end.
                    const uint8_t type = mix == 0   ? static_cast<uint8_t>(r % 5)
                                         : mix == 1 ? uint8_t{4}
                                         : mix == 2 ? static_cast<uint8_t>(r % 3 == 0 ? 1 : 4)
                                                    : static_cast<uint8_t>(r % 4 == 3 ? 3 : 4);
                    data[r * (row_bytes + 1)] = type;
                }
                std::vector<uint8_t> expected = data;
                undo_by_definition(expected, rows, row_bytes, bpp);
                const FilteredRows filtered{data.data(), rows, row_bytes, bpp};
                // The types are checked before any row is undone, the order a caller of
                // unfilter_next follows here. ASSERT ends the test if the check fails, so the loop
                // below is not run on types it was not promised.
                ASSERT_TRUE(filter_types_known(filtered));
                // unfilter_next returns how many rows it has undone from r on, so the step can
                // differ from call to call. The loop ends only if each call undoes at least one
                // row.
                for (size_t r = 0; r < rows;) r += unfilter_next(filtered, r);
                EXPECT_EQ(data, expected);
            }
        }
    }
    // The buffer of the inflated image data takes the largest picture, interlaced or not.
    EXPECT_EQ(interlaced_size(800, 600, 4), kMaxInflatedImageData);
    EXPECT_LT(filtered_size(600, 4 * 800), kMaxInflatedImageData);
    std::vector<uint8_t> bad(filtered_size(2, 3) + kUnfilterSlack, 0);
    // With rows of 3 bytes the type bytes stand at 0 and 4, so this makes the second row's type 5,
    // one above the last type there is. It shows that the check goes past the first row.
    bad[4] = 5;
    EXPECT_FALSE(filter_types_known(FilteredRows{bad.data(), 2, 3, 3}));
}

constexpr uint8_t kModes[] = {0, 16, 32, 128, 144};

// One stream decoded on fresh buffers, by the whole decode where it takes the stream or by the
// library alone, whole or shrunk while decoding for a mode.
struct Decoded {
    DecodeStatus status = DecodeStatus::damaged;
    bool whole = false;
    int32_t width = 0;
    int32_t height = 0;
    ColourKind kind = ColourKind::rgb;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> alpha;
    std::vector<uint8_t> reduced;  // after process_picture
};

Decoded decode(const std::vector<uint8_t>& stream, bool decode_whole, int mode, bool shrink) {
    // The image works on these buffers, which end with this function. What the tests compare is
    // therefore copied into the vectors of out before returning.
    PictureBuffers buffers;
    DecodedImage image = buffers.image_for(stream.data(), stream.size());
    // This flag only permits the whole decode. Whether it really took the stream is read back from
    // decoded_whole after decode_png, and the tests depend on that difference.
    image.decode_whole = decode_whole;
    const OutputMode output_mode = OutputMode::of_byte(static_cast<uint8_t>(mode));
    // Shrinking has to be asked for before decode_png, since the rows are then reduced as they are
    // decoded.
    if (shrink) shrink_while_decoding(image, output_mode);
    Decoded out;
    out.status = decode_png(image);
    out.whole = image.decoded_whole;
    out.width = image.width;
    out.height = image.height;
    out.kind = image.kind;
    // A shrunk image has no full-size planes to compare, so pixels and alpha stay empty and only
    // the reduced pixels count. Otherwise there are 3 bytes of colour per pixel, and one of alpha
    // in a plane of its own when the kind is rgb_alpha.
    if (!image.shrunk) {
        const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
        out.pixels.assign(image.pixels, image.pixels + 3 * count);
        if (image.kind == ColourKind::rgb_alpha) out.alpha.assign(image.alpha, image.alpha + count);
    }
    // This runs whatever the status is, so pictures found damaged are compared down to their
    // reduced pixels too.
    const ReducedImage reduced = process_picture(image, output_mode);
    const size_t bytes = static_cast<size_t>(reduced.width) * static_cast<size_t>(reduced.height) *
                         static_cast<size_t>(type3_unit_size(output_mode));
    out.reduced.assign(reduced.pixels, reduced.pixels + bytes);
    return out;
}

// The stream decoded both ways, whole and shrunk in every mode, must agree in everything;
// returns whether the whole decode took it.
bool same_as_library(const std::vector<uint8_t>& stream) {
    // Each stream is decoded 22 times: twice here at full size, then by both ways in five modes,
    // each with and without shrinking. Large pictures added to the tests cost that much each time.
    const Decoded library = decode(stream, false, 0, false);
    const Decoded whole = decode(stream, true, 0, false);
    EXPECT_FALSE(library.whole);
    EXPECT_EQ(whole.status, library.status);
    EXPECT_EQ(whole.width, library.width);
    EXPECT_EQ(whole.height, library.height);
    EXPECT_EQ(whole.kind, library.kind);
    EXPECT_TRUE(whole.pixels == library.pixels);
    EXPECT_TRUE(whole.alpha == library.alpha);
    for (const uint8_t mode : kModes) {
        for (const bool shrink : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << int{mode} << (shrink ? ", shrunk" : ""));
            const Decoded l = decode(stream, false, mode, shrink);
            const Decoded w = decode(stream, true, mode, shrink);
            EXPECT_EQ(w.status, l.status);
            // Whether the whole decode takes a stream must depend on the stream alone. If the mode
            // or the shrinking changed it, the single answer returned below would not hold for the
            // other decodes.
            EXPECT_EQ(w.whole, whole.whole);
            EXPECT_TRUE(w.reduced == l.reduced);
        }
    }
    // Differences between the two ways have already been reported by the expectations above. The
    // result only says which way was used, and the caller compares it with what it expects for the
    // stream.
    return whole.whole;
}

// A piece holds a picture without its PNG signature, which is put back here. The first chunk,
// IHDR, has the length 13, so a plain piece begins 00 00 00 0D; one that begins with FF has every
// byte complemented, and is turned back from index 8 on, leaving the signature alone.
std::vector<uint8_t> piece_stream(const SampleArchive& archive, const SamplePiece& piece) {
    std::vector<uint8_t> stream = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    stream.insert(stream.end(), archive.bytes.begin() + static_cast<ptrdiff_t>(piece.start),
                  archive.bytes.begin() + static_cast<ptrdiff_t>(piece.start + piece.length));
    if (stream[8] == 0xFF) {
        for (size_t n = 8; n < stream.size(); ++n) stream[n] = static_cast<uint8_t>(~stream[n]);
    }
    return stream;
}

TEST(DecodeWhole, SampleArchivesDecodeWholeToTheLibrarysPixels) {
    for (const SampleImageOptions& options : {small_image_options()}) {
        const SampleArchive archive = make_sample_archive(options, 11);
        ASSERT_TRUE(archive.ok) << archive.error;
        for (size_t i = 0; i < archive.pieces.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "piece " << i);
            // The archive's pictures are all 8-bit, of types 2, 3 and 6, some interlaced.
            EXPECT_TRUE(same_as_library(piece_stream(archive, archive.pieces[i])));
        }
    }
}

// A stream rebuilt from its chunks: the chunks from IHDR on, each as (type, data).
struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
};

std::vector<Chunk> split_chunks(const std::vector<uint8_t>& stream) {
    std::vector<Chunk> chunks;
    // The chunks start after the 8 bytes of signature, and 12 is the size of an empty chunk:
    // length, type and checksum, 4 bytes each. With 13 bytes of data IHDR takes 25, so the second
    // chunk starts at 33. Lengths are used as read, so the stream passed in must be well formed.
    for (size_t at = 8; at + 12 <= stream.size();) {
        const uint32_t length = (uint32_t{stream[at]} << 24) | (uint32_t{stream[at + 1]} << 16) |
                                (uint32_t{stream[at + 2]} << 8) | stream[at + 3];
        Chunk chunk;
        chunk.type.assign(reinterpret_cast<const char*>(stream.data() + at + 4), 4);
        chunk.data.assign(stream.begin() + static_cast<ptrdiff_t>(at + 8),
                          stream.begin() + static_cast<ptrdiff_t>(at + 8 + length));
        chunks.push_back(chunk);
        at += 12 + length;
    }
    return chunks;
}

std::vector<uint8_t> join_chunks(const std::vector<Chunk>& chunks) {
    std::vector<uint8_t> stream = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // Checksums are not kept by split_chunks; png_chunk makes them anew. Data changed in a Chunk
    // therefore goes out with a matching checksum, and a test that wants a wrong one has to alter
    // the joined stream.
    for (const Chunk& chunk : chunks) append(stream, png_chunk(chunk.type, chunk.data));
    return stream;
}

// The chunks with the image data joined into one IDAT placed after the other chunks before it.
std::vector<Chunk> with_one_idat(const std::vector<Chunk>& chunks, std::vector<uint8_t>& data) {
    // The result holds neither IDAT nor IEND. The joined image data goes out through data, and
    // with_image_data adds both kinds of chunk again, so the two are used as a pair.
    std::vector<Chunk> out;
    data.clear();
    for (const Chunk& chunk : chunks) {
        if (chunk.type == "IDAT") {
            append(data, chunk.data);
        } else if (chunk.type != "IEND") {
            out.push_back(chunk);
        }
    }
    return out;
}

std::vector<uint8_t> with_image_data(const std::vector<Chunk>& head,
                                     const std::vector<std::vector<uint8_t>>& idats) {
    std::vector<Chunk> chunks = head;
    // Each vector becomes a chunk of its own, and an empty vector an IDAT of no bytes, which some
    // cases below use on purpose.
    for (const std::vector<uint8_t>& data : idats) chunks.push_back({"IDAT", data});
    chunks.push_back({"IEND", {}});
    return join_chunks(chunks);
}

std::vector<uint8_t> zlib_of(const std::vector<uint8_t>& raw, int window_bits = 15) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives room for the worst case, so the single call with Z_FINISH can end the
    // stream. The buffer is then cut to what was written. A window_bits of 15 is a window of 32
    // KiB, 14 of 16 KiB and 10 of 1 KiB.
    std::vector<uint8_t> out(deflateBound(&z, raw.size()));
    z.next_in = const_cast<uint8_t*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::vector<uint8_t> inflated(const std::vector<uint8_t>& data, size_t size) {
    std::vector<uint8_t> raw(size);
    // uncompress takes the room available through length, so size must be at least the inflated
    // size or the call fails. The caller knows it from the picture's dimensions.
    uLongf length = static_cast<uLongf>(size);
    EXPECT_EQ(uncompress(raw.data(), &length, data.data(), static_cast<uLong>(data.size())), Z_OK);
    return raw;
}

TEST(DecodeWhole, FormatsTheWholeDecodeTakesAndLeaves) {
    const struct {
        const char* name;
        PngPicture picture;
        bool interlaced;
        bool whole;
    } cases[] = {
        {"truecolour", noise_picture(31, 17, PngColour::rgb, 1), false, true},
        {"truecolour with alpha", noise_picture(29, 13, PngColour::rgb_alpha, 2), false, true},
        {"palette", noise_picture(33, 11, PngColour::palette, 3), false, true},
        {"one pixel", noise_picture(1, 1, PngColour::rgb_alpha, 4), false, true},
        {"one column", noise_picture(1, 9, PngColour::rgb, 5), false, true},
        {"800 x 600 with alpha", solid_picture(800, 600, PngColour::rgb_alpha, {1, 2, 3, 4}), false,
         true},
        // Noise does not compress: the image data, stored, is longer than the pixel buffer
        // that holds it while it is inflated.
        {"800 x 600 noise with alpha", noise_picture(800, 600, PngColour::rgb_alpha, 6), false,
         false},
        {"801 x 600", noise_picture(801, 600, PngColour::rgb, 7), false, false},
        {"interlaced", noise_picture(19, 23, PngColour::rgb, 8), true, true},
        {"interlaced with alpha", noise_picture(31, 9, PngColour::rgb_alpha, 13), true, true},
        {"interlaced palette", noise_picture(13, 17, PngColour::palette, 14), true, true},
        // Too small to have pixels in every pass: the empty passes take no bytes.
        {"interlaced, one pixel", noise_picture(1, 1, PngColour::rgb, 15), true, true},
        {"interlaced, 3 x 2", noise_picture(3, 2, PngColour::rgb_alpha, 16), true, true},
        {"interlaced, 5 x 1", noise_picture(5, 1, PngColour::palette, 17), true, true},
        {"interlaced, 800 x 600 with alpha",
         solid_picture(800, 600, PngColour::rgb_alpha, {9, 8, 7, 6}), true, true},
        {"grey", noise_picture(12, 10, PngColour::grey, 9), false, false},
        {"grey with alpha", noise_picture(12, 10, PngColour::grey_alpha, 10), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Three levels, each with and without filters, make six encodings of every picture.
        // Together they vary the block types and the filter types while the pixels stay the same.
        for (const int level : {0, 1, 9}) {
            for (const bool filters : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << "level " << level << (filters ? "" : ", unfiltered"));
                PngOptions options;
                options.interlaced = c.interlaced;
                options.compression_level = level;
                options.filters = filters;
                const std::vector<uint8_t> stream = encode_png(c.picture, options);
                ASSERT_FALSE(stream.empty());
                // Level 0 stores every picture, and 800 x 600 with alpha stored outgrows it too.
                const bool stored_too_long = level == 0 && c.picture.width == 800;
                EXPECT_EQ(same_as_library(stream), c.whole && !stored_too_long);
            }
        }
    }
    PngPicture sixteen = noise_picture(10, 6, PngColour::rgb, 11);
    sixteen.bit_depth = 16;
    // At 16 bits a sample takes two bytes, so the 10 * 6 * 3 = 180 bytes have to become 360 for
    // the encoder to have a full picture.
    sixteen.samples.resize(sixteen.samples.size() * 2, 0x5A);
    EXPECT_FALSE(same_as_library(png_stream(sixteen)));
    PngPicture small = noise_picture(9, 5, PngColour::palette, 12);
    small.bit_depth = 2;
    // Two bits hold the indices 0 to 3, so the noise is cut down to them, and the palette to 12
    // bytes, four entries of three. No index then points past the palette, and the bit depth is
    // the only thing that sets this picture apart.
    for (uint8_t& index : small.samples) index &= 3;
    small.palette.resize(12);
    EXPECT_FALSE(same_as_library(png_stream(small)));
}

TEST(DecodeWhole, ChunkLayoutsAndDamageGetTheLibrarysVerdict) {
    // Rows of more than 16 KiB, so that a window of 16 KiB can be reached past.
    const PngPicture picture = noise_picture(80, 60, PngColour::rgb_alpha, 21);
    const std::vector<Chunk> chunks = split_chunks(png_stream(picture));
    std::vector<uint8_t> data;
    const std::vector<Chunk> head = with_one_idat(chunks, data);
    const size_t row_bytes = 4 * 80;
    // That is 60 * 321 = 19,260 bytes, more than the 16,384 of the smaller window used below.
    const size_t rows_size = filtered_size(60, row_bytes);
    const std::vector<uint8_t> raw = inflated(data, rows_size);
    // Cuts the image data into IDATs of piece bytes, the last one holding what is left. split(1)
    // makes a chunk of every byte, so even the zlib header is spread over two chunks.
    auto split = [&](size_t piece) {
        std::vector<std::vector<uint8_t>> idats;
        for (size_t at = 0; at < data.size(); at += piece)
            idats.emplace_back(
                data.begin() + static_cast<ptrdiff_t>(at),
                data.begin() + static_cast<ptrdiff_t>(std::min(data.size(), at + piece)));
        return idats;
    };
    auto before_idat = [&](const Chunk& chunk) {
        std::vector<Chunk> h = head;
        h.push_back(chunk);
        return with_image_data(h, {data});
    };
    // The damaged data is wrapped with a correct chunk checksum, so the stream can be refused only
    // for what is inside the zlib data.
    auto damaged_data = [&](std::vector<uint8_t> d) { return with_image_data(head, {d}); };
    std::vector<uint8_t> bad_adler = data;
    // The zlib stream ends with its Adler-32, so flipping a bit of the last byte spoils that sum
    // and leaves the deflate data as it was.
    bad_adler.back() ^= 1;
    std::vector<uint8_t> bad_deflate = data;
    bad_deflate[data.size() / 2] ^= 0x10;
    // This and the two variants after it are compressed again by zlib_of, so their Adler-32 is
    // right. Only the number of rows' bytes, or a filter type, disagrees with the picture.
    std::vector<uint8_t> raw_short(raw.begin(), raw.end() - 1);
    std::vector<uint8_t> raw_long = raw;
    raw_long.push_back(0);
    std::vector<uint8_t> raw_bad_filter = raw;
    // A row takes 321 bytes with its type, so this is index 2247, the type byte of the eighth row.
    raw_bad_filter[(row_bytes + 1) * 7] = 5;
    std::vector<uint8_t> small_window = data;
    small_window[0] = 0x68;  // a window of 16 KiB claimed; the check bits made right again
    // The first two bytes, read as one big-endian number, must be a multiple of 31. 0x6800 is
    // 26,624, which leaves 26, so the second byte becomes 5 and 26,629 = 31 * 859. The value 5
    // also leaves the preset dictionary bit, 0x20, clear.
    small_window[1] = static_cast<uint8_t>(31 - ((0x68 << 8) % 31));
    std::vector<uint8_t> truncated = with_image_data(head, {data});
    // The 12 bytes are the whole IEND chunk. The other half of data.size() takes the IDAT's
    // checksum and the end of its data, while its length field still claims all of it.
    truncated.resize(truncated.size() - 12 - data.size() / 2);
    std::vector<uint8_t> bad_idat_crc = with_image_data(head, {data});
    // Counted from the end, the 12 bytes of IEND come first, so the 13th is the last byte of the
    // IDAT's checksum.
    bad_idat_crc[bad_idat_crc.size() - 13] ^= 1;
    std::vector<uint8_t> bad_text_crc = before_idat({"tEXt", {'k', 0, 'v'}});
    // Going back from the end this skips IEND, 12 bytes, and the IDAT, 12 bytes and its data, and
    // lands on the last byte of the text chunk's checksum. It holds only while the text chunk
    // stands directly before a single IDAT.
    bad_text_crc[bad_text_crc.size() - 12 - 12 - data.size() - 1] ^= 1;
    std::vector<uint8_t> palette(48 * 3, 7);
    const std::vector<uint8_t> garbage = {1, 2, 3, 4, 5};

    const struct {
        const char* name;
        std::vector<uint8_t> stream;
        // False means only that the library does the decoding, not that the picture is damaged:
        // the stream really compressed with a window of 16 KiB is sound. What the verdict should
        // be is taken from the library by same_as_library.
        bool whole;
    } cases[] = {
        {"one IDAT", with_image_data(head, {data}), true},
        {"IDATs of 1 byte", with_image_data(head, split(1)), true},
        {"IDATs of 100 bytes and empty ones",
         with_image_data(head, {{}, split(100)[0], {}, {data.begin() + 100, data.end()}, {}}),
         true},
        {"a text chunk", before_idat({"tEXt", {'k', 0, 'v'}}), true},
        {"suggested palette", before_idat({"PLTE", palette}), true},
        {"palette of no entries", before_idat({"PLTE", {}}), false},
        {"palette of a bad length", before_idat({"PLTE", {1, 2, 3, 4}}), false},
        {"unknown critical chunk", before_idat({"ABCD", {1}}), false},
        {"chunk type not of letters", before_idat({"ab1d", {1}}), false},
        {"IEND before the image data", before_idat({"IEND", {}}), false},
        {"ancillary chunk checksum", bad_text_crc, false},
        {"IDAT checksum", bad_idat_crc, false},
        {"Adler-32", damaged_data(bad_adler), false},
        {"damaged deflate data", damaged_data(bad_deflate), false},
        {"a byte short", damaged_data(zlib_of(raw_short)), false},
        {"a byte over", damaged_data(zlib_of(raw_long)), false},
        {"filter type 5", damaged_data(zlib_of(raw_bad_filter)), false},
        {"window of 16 KiB", damaged_data(zlib_of(raw, 14)), false},
        {"window claimed as 16 KiB", damaged_data(small_window), false},
        {"window of 1 KiB on rows of 1 KiB",
         [] {
             const PngPicture small = noise_picture(17, 19, PngColour::rgb, 22);
             // These are 19 * 52 = 988 bytes, so all the rows fit in the window of 1 KiB and no
             // distance can reach past it. That is why this small window is taken while 16 KiB for
             // 19,260 bytes is not. The type bytes stay 0, rows without a filter.
             std::vector<uint8_t> rows(filtered_size(19, 51));
             for (size_t r = 0; r < 19; ++r)
                 std::memcpy(rows.data() + r * 52 + 1, small.samples.data() + r * 51, 51);
             std::vector<uint8_t> d;
             const std::vector<Chunk> h = with_one_idat(split_chunks(png_stream(small)), d);
             return with_image_data(h, {zlib_of(rows, 10)});
         }(),
         true},
        {"image data broken off", truncated, false},
        {"garbage after the stream", with_image_data(head, {data, garbage}), false},
        {"text between IDATs",
         [&] {
             std::vector<Chunk> h = head;
             h.push_back({"IDAT", split(200)[0]});
             h.push_back({"tEXt", {'k', 0, 'v'}});
             return with_image_data(h, {{data.begin() + 200, data.end()}});
         }(),
         false},
        {"no image data", join_chunks({head[0], {"IEND", {}}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(same_as_library(c.stream), c.whole);
    }
}

// A deflate stream written bit by bit, lowest first; a Huffman codeword from its first bit on.
struct BitWriter {
    std::vector<uint8_t> bytes;
    // Starting at 8, as if a byte had just been filled, makes the first bit add a byte. Bits of
    // the last byte that are never written stay 0.
    unsigned used = 8;
    BitWriter& put(uint32_t value, unsigned count) {
        // The lowest bit goes first and fills each byte from its low end: put(1, 1).put(2, 2)
        // writes the bits 1, 0, 1 and leaves 0x05 in the byte.
        for (unsigned i = 0; i < count; ++i) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            bytes.back() |= static_cast<uint8_t>(((value >> i) & 1) << used++);
        }
        return *this;
    }
    BitWriter& code(uint32_t codeword, unsigned length) {
        // Codewords go in the other order, highest bit first, so a decoder can follow them bit by
        // bit. Writing one with put would reverse it, unless it reads the same both ways.
        for (unsigned i = length; i-- > 0;) put((codeword >> i) & 1, 1);
        return *this;
    }
};

// The canonical codewords of a set of code lengths.
std::vector<uint32_t> codewords(const std::vector<uint8_t>& lengths) {
    uint32_t count[16] = {};
    for (const uint8_t l : lengths) ++count[l];
    // Symbols of length 0 have no codeword. Left in, their count would push up the first codeword
    // of every length.
    count[0] = 0;
    uint32_t next[16] = {};
    // Each length starts where the one before stopped, with a 0 added. For two lengths of 4 and 28
    // of 5, the 4-bit codewords are 0 and 1, and the 5-bit ones start at (0 + 2) << 1 = 4 and end
    // at 31. Sets that are incomplete or over-full are not refused, since the tests need them.
    for (int l = 1; l < 16; ++l) next[l] = (next[l - 1] + count[l - 1]) << 1;
    std::vector<uint32_t> out(lengths.size());
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] != 0) out[s] = next[lengths[s]]++;
    return out;
}

// A dynamic block's header up to its code lengths: the counts and a code-length code, by
// default three bits for each of the lengths 0 to 5 and the repeats 16 and 17.
struct DynamicHeader {
    // Eight codewords of three bits fill the code exactly. Lengths above 5 and the repeat 18 have
    // none, and length would write no bits for them, so the code lengths given to lengths must lie
    // between 0 and 5.
    std::vector<uint8_t> code_lengths = {3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 0};
    void put(BitWriter& w, bool final, size_t literal_lengths, size_t distances) const {
        w.put(final ? 1 : 0, 1).put(2, 2);
        // The counts are stored less their minimum: 258 literal/length codes as 1, two distance
        // codes as 1. Five bits have room for 287 and 31 codes as well, which the cases below rely
        // on. The 15 stands for 4 + 15 = 19 code-length codes, all of them.
        w.put(static_cast<uint32_t>(literal_lengths - 257), 5);
        w.put(static_cast<uint32_t>(distances - 1), 5).put(15, 4);
        for (const uint8_t symbol : kCodeLengthOrder) w.put(code_lengths[symbol], 3);
    }
    void length(BitWriter& w, unsigned symbol) const {
        w.code(codewords(code_lengths)[symbol], code_lengths[symbol]);
    }
    void lengths(BitWriter& w, const std::vector<uint8_t>& lengths) const {
        for (const uint8_t l : lengths) length(w, l);
    }
};

// The literal/length code of the dynamic blocks below: literals 0 and 1, the end of the block
// and the length 3 (symbol 257), two bits each, over 258 symbols unless told.
std::vector<uint8_t> four_symbols(size_t count = 258) {
    // Four codewords of two bits fill the code exactly, and go in symbol order: 00 for literal 0,
    // 01 for literal 1, 10 for the end and 11 for the length 3. A larger count adds only unused
    // symbols, so the codewords stay the same.
    std::vector<uint8_t> lengths(count, 0);
    lengths[0] = lengths[1] = lengths[256] = lengths[257] = 2;
    return lengths;
}

// A dynamic block of those literal/length lengths and the given distance lengths, holding the
// rows of a 2 x 1 picture of the value 1: literals 0, 1, 1, 1 and three bytes at distance 1,
// whose codeword (distance_code, of distance_bits) the case gives.
std::vector<uint8_t> dynamic_rows(const std::vector<uint8_t>& literal_lengths,
                                  const std::vector<uint8_t>& distance_lengths,
                                  uint32_t distance_code, unsigned distance_bits) {
    const DynamicHeader header;
    BitWriter w;
    header.put(w, true, literal_lengths.size(), distance_lengths.size());
    // Literal/length and distance lengths form one sequence in the block, split only by the counts
    // in the header, so they must be written in this order with nothing in between.
    header.lengths(w, literal_lengths);
    header.lengths(w, distance_lengths);
    const std::vector<uint32_t> code = codewords(literal_lengths);
    for (const int literal : {0, 1, 1, 1}) w.code(code[literal], 2);
    w.code(code[257], 2).code(distance_code, distance_bits).code(code[256], 2);
    return w.bytes;
}

// A fixed-Huffman literal/length symbol.
void fixed_symbol(BitWriter& w, unsigned symbol) {
    // The codeword is the first one of the symbol's range plus its place in it: 285 gives 0xC0 + 5
    // = 0xC5 in 8 bits, and 256 gives seven zeros. Symbols 286 and 287 get 0xC6 and 0xC7, which
    // lets the tests write them.
    if (symbol < 144)
        w.code(0x30 + symbol, 8);
    else if (symbol < 256)
        w.code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        w.code(symbol - 256, 7);
    else
        w.code(0xC0 + symbol - 280, 8);
}

// A fixed block of size zeros: a literal, then matches at distance 1 of 258 bytes or, for the
// last, the length left; one match at distance_symbol (its extra bits 0) once the output
// reaches its base.
std::vector<uint8_t> fixed_zeros(size_t size, unsigned distance_symbol, size_t distance) {
    BitWriter w;
    w.put(1, 1).put(1, 2);
    // A match needs something to copy, so one zero is written as a literal before the first match
    // at distance 1.
    fixed_symbol(w, 0);
    bool far_match = false;
    for (size_t at = 1; at < size;) {
        // The far match is written once, at the first point where at is no less than distance. The
        // output is nothing but zeros, so where the match copies from does not change the bytes.
        if (!far_match && at >= distance) {
            fixed_symbol(w, 257);  // 3 bytes
            w.code(distance_symbol, 5).put(0, 13);
            at += 3;
            far_match = true;
            continue;
        }
        const size_t left = size - at;
        // A match of 258 is taken only if it ends the output or leaves at least 3 bytes, the
        // shortest match. With 259 left it is passed over, and matches of 18 and then one of 7
        // finish the block.
        if (left >= 258 + 3 || left == 258) {
            fixed_symbol(w, 285);
            w.code(0, 5);
            at += 258;
        } else if (left >= 11) {  // lengths 11 to 18: symbol 265 + (length - 11) / 2, one bit
            // A length of 18 gives the symbol 265 + 7 / 2 = 268 with the extra bit 1, and 11 gives
            // 265 with the extra bit 0. Each of these four symbols covers two lengths.
            const size_t n = std::min<size_t>(left, 18);
            fixed_symbol(w, static_cast<unsigned>(265 + (n - 11) / 2));
            w.put(static_cast<uint32_t>((n - 11) % 2), 1).code(0, 5);
            at += n;
        } else if (left >= 3) {
            fixed_symbol(w, static_cast<unsigned>(257 + left - 3));
            w.code(0, 5);
            at += left;
        } else {
            fixed_symbol(w, 0);
            ++at;
        }
    }
    fixed_symbol(w, 256);
    return w.bytes;
}

struct Inflated {
    bool zlib_takes = false;
    size_t zlib_end = 0;
    bool libdeflate_takes = false;
    std::vector<uint8_t> libdeflate_output;
};

Inflated inflate_raw(const std::vector<uint8_t>& stream) {
    Inflated out;
    // 131,072 bytes, well above the largest output here, the 49,280 bytes of the 128 x 128
    // picture, so no decoder stops for lack of room.
    std::vector<uint8_t> room(1 << 17);
    z_stream z{};
    // The negative window bits mean deflate data with no zlib header or Adler-32 around it, with a
    // window of 32 KiB. Both decoders are thus judged on the coding alone.
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    z.next_in = const_cast<uint8_t*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = room.data();
    z.avail_out = static_cast<uInt>(room.size());
    out.zlib_takes = inflate(&z, Z_FINISH) == Z_STREAM_END;
    out.zlib_end = z.total_in;
    inflateEnd(&z);
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    size_t produced = 0;
    // Passing produced lets libdeflate end with less output than the room offered; without it only
    // an output of exactly that size would count as a success.
    out.libdeflate_takes =
        libdeflate_deflate_decompress(inflater, stream.data(), stream.size(), room.data(),
                                      room.size(), &produced) == LIBDEFLATE_SUCCESS;
    libdeflate_free_decompressor(inflater);
    // Both decoders write into the same room, so after a refusal it may still hold bytes from
    // zlib. The output is therefore kept only on success.
    if (out.libdeflate_takes)
        out.libdeflate_output.assign(room.begin(), room.begin() + static_cast<ptrdiff_t>(produced));
    return out;
}

// The stream as the image data of a picture of the given size, its Adler-32 that of rows.
std::vector<uint8_t> picture_of(const std::vector<uint8_t>& deflate, uint32_t width,
                                uint32_t height, const std::vector<uint8_t>& rows) {
    // The zlib header claims the full window of 32 KiB, and 0x7801 = 31 * 991 has the check bits
    // right. With the Adler-32 of the expected rows added, the deflate coding is all that can make
    // the picture fail.
    std::vector<uint8_t> data = {0x78, 0x01};
    append(data, deflate);
    append(
        data,
        be32_bytes(static_cast<uint32_t>(adler32(1, rows.data(), static_cast<uInt>(rows.size())))));
    std::vector<uint8_t> stream = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    append(stream, ihdr_chunk(width, height, PngColour::rgb));
    append(stream, png_chunk("IDAT", data));
    append(stream, png_chunk("IEND", {}));
    return stream;
}

TEST(DecodeWhole, DeflateCodingsZlibRefusesAreLeftToTheLibrary) {
    const std::vector<uint8_t> ones = {0, 1, 1, 1, 1, 1, 1};  // the rows of a 2 x 1 picture
    std::vector<uint8_t> with_287 = four_symbols(287);
    std::vector<uint8_t> lone_end(257, 0);
    lone_end[256] = 1;
    std::vector<uint8_t> incomplete = four_symbols();
    // The codewords now fill 3/4 + 1/8 = 7/8 of the code. In over_full, five codewords of two bits
    // come to 5/4. In no_end the code is complete, but symbol 256 has no part in it.
    incomplete[257] = 3;
    std::vector<uint8_t> over_full = four_symbols(259);
    over_full[258] = 2;
    std::vector<uint8_t> no_end = four_symbols(259);
    no_end[256] = 0;
    no_end[258] = 2;
    std::vector<uint8_t> thirty(30, 5);
    // Two codewords of 4 bits and 28 of 5 make 2/16 + 28/32 = 1, a complete code over all 30
    // distances, with 0000 for distance 1.
    thirty[0] = thirty[1] = 4;
    std::vector<uint8_t> thirty_one(31, 0);
    thirty_one[0] = thirty_one[1] = 1;

    // Bits of the cases that are not dynamic_rows.
    const DynamicHeader header;
    auto repeat_past_end = [&] {
        BitWriter w;
        header.put(w, true, 258, 2);
        header.lengths(w, four_symbols());
        header.length(w, 1);
        header.length(w, 17);  // 4 zeros where one length is left
        // The repeat 17 stands for 3 zeros plus the value of these three bits, here 3 + 1 = 4.
        w.put(1, 3);
        const std::vector<uint32_t> code = codewords(four_symbols());
        for (const int literal : {0, 1, 1, 1}) w.code(code[literal], 2);
        w.code(code[257], 2).code(0, 1).code(code[256], 2);
        return w.bytes;
    };
    auto repeat_first = [&] {
        BitWriter w;
        header.put(w, true, 258, 2);
        // The repeat 16 copies the length before it, and as the first symbol it has none to copy.
        // Nothing need follow, since decoding cannot get further.
        header.length(w, 16);
        w.put(0, 2);
        return w.bytes;
    };
    auto code_lengths_of = [&](std::vector<uint8_t> code_lengths) {
        DynamicHeader h;
        h.code_lengths = std::move(code_lengths);
        BitWriter w;
        h.put(w, true, 258, 2);
        // The header announces 258 + 2 = 260 lengths, and at one bit each 300 zeros are enough for
        // them, so the input does not run out while they are read.
        for (int i = 0; i < 300; ++i) w.put(0, 1);
        return w.bytes;
    };
    std::vector<uint8_t> one_code_length(19, 0);
    one_code_length[0] = 1;
    auto stored_then = [&](bool lone_end_bit) {
        BitWriter w;
        // A stored block that is not the last: 1 + 2 bits and 5 of padding fill the first byte,
        // then come the length 7 and its complement 0xFFF8. It carries the rows, because the
        // dynamic block after it has no codeword but the one that ends it.
        w.put(0, 1).put(0, 2).put(0, 5).put(7, 16).put(0xFFF8, 16);
        for (const uint8_t byte : ones) w.put(byte, 8);
        header.put(w, true, 257, 1);
        header.lengths(w, lone_end);
        header.length(w, 0);
        // The lone codeword is a single 0, so 0 ends the block and 1 is the half of the code that
        // belongs to no symbol.
        w.put(lone_end_bit ? 1 : 0, 1);
        return w.bytes;
    };
    auto stored = [&](uint32_t complement) {
        BitWriter w;
        w.put(1, 1).put(0, 2).put(0, 5).put(7, 16).put(complement, 16);
        for (const uint8_t byte : ones) w.put(byte, 8);
        return w.bytes;
    };
    auto fixed_ones = [&](unsigned symbol) {
        BitWriter w;
        w.put(1, 1).put(1, 2);
        for (const unsigned literal : {0u, 1u, 1u, 1u}) fixed_symbol(w, literal);
        // With 257 the match adds 3 bytes to the 4 literals, the 7 of a 2 x 1 picture. libdeflate
        // reads 286 and 287 as 258 bytes, and 4 + 258 = 262 = 1 + 3 * 87, hence the width of 87 in
        // those cases.
        fixed_symbol(w, symbol);
        w.code(0, 5);
        fixed_symbol(w, 256);
        return w.bytes;
    };
    const std::vector<uint8_t> sound = dynamic_rows(four_symbols(), {1, 1}, 0, 1);
    // These are 128 * 385 = 49,280 bytes, enough for the output to reach 49,153, the largest
    // distance given to fixed_zeros, and still take a match of 3.
    const std::vector<uint8_t> zeros_128(128 * (1 + 3 * 128), 0);

    const struct {
        const char* name;
        std::vector<uint8_t> deflate;
        bool zlib_takes;
        bool libdeflate_takes;
        uint32_t width;  // of the picture of the rows
        uint32_t height;
        bool distance_past_output = false;
    } cases[] = {
        // Sound codings, at the edges of what inflate takes.
        {"dynamic", sound, true, true, 2, 1},
        {"286 literal/length and 30 distance codes", dynamic_rows(four_symbols(286), thirty, 0, 4),
         true, true, 2, 1},
        {"a single distance code", dynamic_rows(four_symbols(), {1}, 0, 1), true, true, 2, 1},
        {"a single literal/length code", stored_then(false), true, true, 2, 1},
        {"stored", stored(0xFFF8), true, true, 2, 1},
        {"fixed", fixed_ones(257), true, true, 2, 1},
        {"distance 32768 in a fixed block", fixed_zeros(zeros_128.size(), 29, 32768), true, true,
         128, 128},
        // Codings that libdeflate takes and zlib does not.
        {"287 literal/length codes", dynamic_rows(with_287, {1, 1}, 0, 1), false, true, 2, 1},
        {"31 distance codes", dynamic_rows(four_symbols(), thirty_one, 0, 1), false, true, 2, 1},
        {"a repeat past the lengths", repeat_past_end(), false, true, 2, 1},
        {"the unused half of a single distance code", dynamic_rows(four_symbols(), {1}, 1, 1),
         false, true, 2, 1},
        {"the unused half of a single literal/length code", stored_then(true), false, true, 2, 1},
        {"literal/length 286 in a fixed block", fixed_ones(286), false, true, 87, 1},
        {"literal/length 287 in a fixed block", fixed_ones(287), false, true, 87, 1},
        {"distance 30 in a fixed block", fixed_zeros(zeros_128.size(), 30, 32769), false, true, 128,
         128},
        {"distance 31 in a fixed block", fixed_zeros(zeros_128.size(), 31, 49153), false, true, 128,
         128},
        // Codings both refuse.
        {"a repeat before any length", repeat_first(), false, false, 2, 1},
        {"a code-length code of one codeword", code_lengths_of(one_code_length), false, false, 2,
         1},
        {"an over-subscribed code-length code", code_lengths_of(std::vector<uint8_t>(19, 1)), false,
         false, 2, 1},
        {"an incomplete literal/length code", dynamic_rows(incomplete, {1, 1}, 0, 1), false, false,
         2, 1},
        {"an over-subscribed literal/length code", dynamic_rows(over_full, {1, 1}, 0, 1), false,
         false, 2, 1},
        {"no code for the end of the block", dynamic_rows(no_end, {1, 1}, 0, 1), false, false, 2,
         1},
        {"an incomplete distance code", dynamic_rows(four_symbols(), {2, 2}, 0, 2), false, false, 2,
         1},
        {"a distance with no distance code", dynamic_rows(four_symbols(), {0}, 0, 0), false, false,
         2, 1},
        // Distance 5 or 6 (the extra bit is the next one) after 4 bytes.
        {"a distance past the output", dynamic_rows(four_symbols(), {0, 0, 0, 0, 1, 1}, 0, 1),
         false, false, 2, 1, true},
        {"a stored length's complement wrong", stored(0xFFF9), false, false, 2, 1},
        {"block type 3", BitWriter().put(7, 3).put(0, 13).bytes, false, false, 2, 1},
        {"broken off inside a block", {sound.begin(), sound.end() - 2}, false, false, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Inflated inflated = inflate_raw(c.deflate);
        EXPECT_EQ(inflated.zlib_takes, c.zlib_takes);
        EXPECT_EQ(inflated.libdeflate_takes, c.libdeflate_takes);
        // The walk leaves a distance past the output to libdeflate.
        size_t end = 0;
        const bool walk_takes = check_deflate(c.deflate.data(), c.deflate.size(), end);
        // The walk and libdeflate together must accept exactly what zlib accepts. Neither is
        // enough alone: libdeflate takes some codings zlib refuses, and the walk does not judge
        // distances against the output.
        EXPECT_EQ(walk_takes && inflated.libdeflate_takes, c.zlib_takes);
        if (!c.distance_past_output) {
            EXPECT_EQ(walk_takes, c.zlib_takes);
        }
        if (c.zlib_takes) {
            // A coding that is taken must also end at the right byte, because the Adler-32 is
            // looked for right after it.
            EXPECT_EQ(end, c.deflate.size());
            EXPECT_EQ(inflated.zlib_end, c.deflate.size());
        }

        // As a picture whose size and Adler-32 are those of the rows libdeflate gives.
        const size_t rows_size = filtered_size(c.height, 3 * size_t{c.width});
        // A refused coding has no output to sum, so the rows of the 2 x 1 picture stand in; the
        // cases libdeflate refuses are all of that size.
        const std::vector<uint8_t> rows = c.libdeflate_takes ? inflated.libdeflate_output : ones;
        if (c.libdeflate_takes) {
            // This checks the width and height given in the table. With the wrong ones the picture
            // would be refused for its size, and the case would say nothing about its coding.
            ASSERT_EQ(rows.size(), rows_size);
        }
        const std::vector<uint8_t> stream = picture_of(c.deflate, c.width, c.height, rows);
        EXPECT_EQ(same_as_library(stream), c.zlib_takes);
        // The library alone is checked against the table as well, so agreement between the two
        // ways cannot hide both giving the same wrong verdict.
        EXPECT_EQ(decode(stream, false, 0, false).status,
                  c.zlib_takes ? DecodeStatus::decoded : DecodeStatus::damaged);
    }
}

}  // namespace
}  // namespace morvick
