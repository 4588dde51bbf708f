// Sound pictures decoded whole, without the library: the bounded Paeth predictor against the
// plain one for every byte triple, the unfiltering against the definition of each filter, and
// every picture decoded both ways giving the same verdict, the same planes and the same reduced
// pixels in every mode, whether the whole decode takes it or leaves it to the library.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/deinterlace_rows.h"
#include "image/paeth.h"
#include "image/process_picture.h"
#include "image/unfilter_rows.h"
#include "support/sample_game/sample_images.h"
#include "tests/image/image_fixtures.h"

namespace morvick {
namespace {

TEST(DecodeWhole, BoundedPaethIsThePlainPredictorForEveryTriple) {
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
            const paeth_sse2::Bounds bounds = paeth_sse2::bounds(
                _mm_set1_epi16(static_cast<int16_t>(b)), _mm_set1_epi16(static_cast<int16_t>(c)));
            for (int a = 0; a < 256; a += 8) {
                const __m128i as = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(a)),
                                                 _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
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
    std::vector<uint8_t> prior(row_bytes, 0);
    for (size_t r = 0; r < rows; ++r) {
        uint8_t* row = data.data() + r * (row_bytes + 1) + 1;
        const uint8_t type = row[-1];
        for (size_t i = 0; i < row_bytes; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0;
            const int b = prior[i];
            const int c = i >= bpp ? prior[i - bpp] : 0;
            const int predictor = type == 1   ? a
                                  : type == 2 ? b
                                  : type == 3 ? (a + b) / 2
                                  : type == 4 ? paeth_plain(a, b, c)
                                              : 0;
            row[i] = static_cast<uint8_t>(row[i] + predictor);
        }
        std::memcpy(prior.data(), row, row_bytes);
    }
}

TEST(DecodeWhole, UnfilteringMatchesTheDefinitionOfEachFilter) {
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
                std::vector<uint8_t> data(filtered_size(rows, row_bytes) + kUnfilterSlack);
                for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
                for (size_t r = 0; r < rows; ++r) {
                    const uint8_t type = mix == 0   ? static_cast<uint8_t>(r % 5)
                                         : mix == 1 ? uint8_t{4}
                                         : mix == 2 ? static_cast<uint8_t>(r % 3 == 0 ? 1 : 4)
                                                    : static_cast<uint8_t>(r % 4 == 3 ? 3 : 4);
                    data[r * (row_bytes + 1)] = type;
                }
                std::vector<uint8_t> expected = data;
                undo_by_definition(expected, rows, row_bytes, bpp);
                const FilteredRows filtered{data.data(), rows, row_bytes, bpp};
                ASSERT_TRUE(filter_types_known(filtered));
                for (size_t r = 0; r < rows;) r += unfilter_next(filtered, r);
                EXPECT_EQ(data, expected);
            }
        }
    }
    // The buffer of the inflated image data takes the largest picture, interlaced or not.
    EXPECT_EQ(interlaced_size(800, 600, 4), kMaxInflatedImageData);
    EXPECT_LT(filtered_size(600, 4 * 800), kMaxInflatedImageData);
    std::vector<uint8_t> bad(filtered_size(2, 3) + kUnfilterSlack, 0);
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
    PictureBuffers buffers;
    DecodedImage image = buffers.image_for(stream.data(), stream.size());
    image.decode_whole = decode_whole;
    const OutputMode output_mode = OutputMode::of_byte(static_cast<uint8_t>(mode));
    if (shrink) shrink_while_decoding(image, output_mode);
    Decoded out;
    out.status = decode_png(image);
    out.whole = image.decoded_whole;
    out.width = image.width;
    out.height = image.height;
    out.kind = image.kind;
    if (!image.shrunk) {
        const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
        out.pixels.assign(image.pixels, image.pixels + 3 * count);
        if (image.kind == ColourKind::rgb_alpha) out.alpha.assign(image.alpha, image.alpha + count);
    }
    const ReducedImage reduced = process_picture(image, output_mode);
    const size_t bytes = static_cast<size_t>(reduced.width) * static_cast<size_t>(reduced.height) *
                         static_cast<size_t>(type3_unit_size(output_mode));
    out.reduced.assign(reduced.pixels, reduced.pixels + bytes);
    return out;
}

// The stream decoded both ways, whole and shrunk in every mode, must agree in everything;
// returns whether the whole decode took it.
bool same_as_library(const std::vector<uint8_t>& stream) {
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
            EXPECT_EQ(w.whole, whole.whole);
            EXPECT_TRUE(w.reduced == l.reduced);
        }
    }
    return whole.whole;
}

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
    for (const Chunk& chunk : chunks) append(stream, png_chunk(chunk.type, chunk.data));
    return stream;
}

// The chunks with the image data joined into one IDAT placed after the other chunks before it.
std::vector<Chunk> with_one_idat(const std::vector<Chunk>& chunks, std::vector<uint8_t>& data) {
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
    for (const std::vector<uint8_t>& data : idats) chunks.push_back({"IDAT", data});
    chunks.push_back({"IEND", {}});
    return join_chunks(chunks);
}

std::vector<uint8_t> zlib_of(const std::vector<uint8_t>& raw, int window_bits = 15) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY), Z_OK);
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
    sixteen.samples.resize(sixteen.samples.size() * 2, 0x5A);
    EXPECT_FALSE(same_as_library(png_stream(sixteen)));
    PngPicture small = noise_picture(9, 5, PngColour::palette, 12);
    small.bit_depth = 2;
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
    const size_t rows_size = filtered_size(60, row_bytes);
    const std::vector<uint8_t> raw = inflated(data, rows_size);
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
    auto damaged_data = [&](std::vector<uint8_t> d) { return with_image_data(head, {d}); };
    std::vector<uint8_t> bad_adler = data;
    bad_adler.back() ^= 1;
    std::vector<uint8_t> bad_deflate = data;
    bad_deflate[data.size() / 2] ^= 0x10;
    std::vector<uint8_t> raw_short(raw.begin(), raw.end() - 1);
    std::vector<uint8_t> raw_long = raw;
    raw_long.push_back(0);
    std::vector<uint8_t> raw_bad_filter = raw;
    raw_bad_filter[(row_bytes + 1) * 7] = 5;
    std::vector<uint8_t> small_window = data;
    small_window[0] = 0x68;  // a window of 16 KiB claimed; the check bits made right again
    small_window[1] = static_cast<uint8_t>(31 - ((0x68 << 8) % 31));
    std::vector<uint8_t> truncated = with_image_data(head, {data});
    truncated.resize(truncated.size() - 12 - data.size() / 2);
    std::vector<uint8_t> bad_idat_crc = with_image_data(head, {data});
    bad_idat_crc[bad_idat_crc.size() - 13] ^= 1;
    std::vector<uint8_t> bad_text_crc = before_idat({"tEXt", {'k', 0, 'v'}});
    bad_text_crc[bad_text_crc.size() - 12 - 12 - data.size() - 1] ^= 1;
    std::vector<uint8_t> palette(48 * 3, 7);
    const std::vector<uint8_t> garbage = {1, 2, 3, 4, 5};

    const struct {
        const char* name;
        std::vector<uint8_t> stream;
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

}  // namespace
}  // namespace morvick
