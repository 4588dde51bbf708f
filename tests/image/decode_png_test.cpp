#include "image/decode_png.h"

#include <gtest/gtest.h>
#include <zlib.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/testing/sanitizer_build.h"
#include "tests/image/image_fixtures.h"

namespace morvick {
namespace {

// The RGB triples and the alpha bytes of a truecolour picture with alpha.
void split_samples(const PngPicture& picture, std::vector<uint8_t>& rgb,
                   std::vector<uint8_t>& alpha) {
    // Samples come in groups of four, red, green, blue and alpha. Both results are appended to, so
    // the caller passes empty vectors.
    for (size_t n = 0; n + 3 < picture.samples.size(); n += 4) {
        rgb.insert(rgb.end(), picture.samples.begin() + n, picture.samples.begin() + n + 3);
        alpha.push_back(picture.samples[n + 3]);
    }
}

TEST(DecodePng, FullSizeTruecolourWithAlphaFillsBothBuffers) {
    // The largest size the decoder accepts, so both buffers are filled to their last byte. The
    // alpha plane is 800 * 600 = 480000 bytes.
    const PngPicture picture = noise_picture(800, 600, PngColour::rgb_alpha, 1);
    DecodeRun run;
    ASSERT_EQ(run.decode(png_stream(picture)), DecodeStatus::decoded);
    EXPECT_EQ(run.image.kind, ColourKind::rgb_alpha);
    EXPECT_EQ(run.image.width, 800);
    EXPECT_EQ(run.image.height, 600);
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> alpha;
    split_samples(picture, rgb, alpha);
    EXPECT_EQ(run.pixels(), rgb);
    EXPECT_EQ(run.alpha(), alpha);
    EXPECT_EQ(run.alpha().size(), kAlphaPlaneSize);
}

TEST(DecodePng, TruecolourIsReadAsStoredWithoutAlpha) {
    const PngPicture picture = noise_picture(37, 11, PngColour::rgb, 2);
    DecodeRun run;
    ASSERT_EQ(run.decode(png_stream(picture)), DecodeStatus::decoded);
    EXPECT_EQ(run.image.kind, ColourKind::rgb);
    EXPECT_EQ(run.pixels(), picture.samples);
    // The marker is still in place, so the decoder wrote nothing to the alpha buffer. Code after
    // it has to go by the kind and not by the buffer's contents.
    EXPECT_EQ(run.buffers.alpha[0], DecodeRun::kMarker);
}

TEST(DecodePng, PicturesTooLargeBecomeTheZeroStandIn) {
    struct Case {
        int32_t width, height;
        PngColour colour;
        ColourKind kind;
    };
    // One column too many, one row too many, and a picture with few pixels but a long side: 900 x
    // 20 is 18000 pixels, far below 480000, and still refused, so the limits hold for each side
    // and not for the area.
    const Case cases[] = {
        {801, 600, PngColour::rgb_alpha, ColourKind::rgb_alpha},
        {800, 601, PngColour::rgb, ColourKind::rgb},
        {900, 20, PngColour::palette, ColourKind::paletted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        DecodeRun run;
        ASSERT_EQ(run.decode(png_stream(noise_picture(c.width, c.height, c.colour, 3))),
                  DecodeStatus::oversized);
        EXPECT_EQ(run.image.width, kStandInWidth);
        EXPECT_EQ(run.image.height, kStandInHeight);
        EXPECT_EQ(run.image.kind, c.kind);
        EXPECT_EQ(run.pixels(), std::vector<uint8_t>(80 * 60 * 3, 0));
        // The alpha plane is cleared for all three kinds, also for those that carry no alpha.
        EXPECT_EQ(run.alpha(), std::vector<uint8_t>(80 * 60, 0));
    }
}

TEST(DecodePng, HugeHeaderIsNotRead) {
    // IHDR of 65535 x 65535 with a token of image data behind it.
    std::vector<uint8_t> stream(kPngSignature, kPngSignature + 8);
    append(stream, ihdr_chunk(65535, 65535, PngColour::rgb_alpha));
    append(stream, png_chunk("IDAT", std::vector<uint8_t>{0x78, 0x9C, 0x03, 0x00}));
    append(stream, png_chunk("IEND", {}));
    DecodeRun run;
    // The size in the header settles the matter. Had the decoder gone on to the four bytes of
    // image data, the picture would have counted as damaged.
    EXPECT_EQ(run.decode(stream), DecodeStatus::oversized);
    EXPECT_EQ(run.image.width, kStandInWidth);
    EXPECT_EQ(run.pixels(), std::vector<uint8_t>(80 * 60 * 3, 0));
}

TEST(DecodePng, FullPaletteExpandsEveryIndex) {
    PngPicture picture;
    picture.width = 16;
    picture.height = 16;
    picture.colour = PngColour::palette;
    // 16 x 16 pixels use the indexes 0 to 255 once each in order, so the expanded picture must
    // equal the palette itself. The three channels follow different rules, which exposes swapped
    // ones: index 1 gives 1, 254 and 84.
    for (int i = 0; i < 256; ++i) {
        picture.samples.push_back(static_cast<uint8_t>(i));
        picture.palette.insert(picture.palette.end(),
                               {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                static_cast<uint8_t>(i ^ 0x55)});
    }
    DecodeRun run;
    ASSERT_EQ(run.decode(png_stream(picture)), DecodeStatus::decoded);
    EXPECT_EQ(run.image.kind, ColourKind::rgb);
    EXPECT_EQ(run.pixels(), picture.palette);
    EXPECT_EQ(std::vector<uint8_t>(run.buffers.palette.begin(), run.buffers.palette.end()),
              picture.palette);
}

TEST(DecodePng, FullSizePaletteExpandsInPlace) {
    // 480000 index bytes grow into 1440000 bytes of RGB. Expanding within one buffer has to work
    // from the back, since writing three bytes from the front would destroy indexes not yet read.
    const PngPicture picture = noise_picture(800, 600, PngColour::palette, 4);
    DecodeRun run;
    ASSERT_EQ(run.decode(png_stream(picture)), DecodeStatus::decoded);
    std::vector<uint8_t> expected;
    for (const uint8_t index : picture.samples)
        expected.insert(expected.end(), picture.palette.begin() + 3 * index,
                        picture.palette.begin() + 3 * index + 3);
    EXPECT_EQ(run.pixels(), expected);
}

TEST(DecodePng, TransparencyChunksAreNotUsed) {
    // A palette with tRNS and a truecolour picture with a tRNS colour both come out opaque.
    PngPicture palette = noise_picture(9, 5, PngColour::palette, 5);
    // With an alpha of 0 for all entries, using the chunk would make the whole picture
    // transparent.
    palette.palette_alpha.assign(256, 0);
    PngPicture truecolour = noise_picture(9, 5, PngColour::rgb, 6);
    truecolour.has_trans_colour = true;
    // The transparent colour is that of the first pixel, so at least one pixel would change if the
    // chunk were used.
    truecolour.trans_red = truecolour.samples[0];
    truecolour.trans_green = truecolour.samples[1];
    truecolour.trans_blue = truecolour.samples[2];
    for (const PngPicture* picture : {&palette, &truecolour}) {
        DecodeRun run;
        ASSERT_EQ(run.decode(png_stream(*picture)), DecodeStatus::decoded);
        EXPECT_EQ(run.image.kind, ColourKind::rgb);
        EXPECT_EQ(run.buffers.alpha[0], DecodeRun::kMarker);
    }
}

TEST(DecodePng, InterlacedGivesTheSamePixels) {
    for (const PngColour colour :
         {PngColour::rgb, PngColour::rgb_alpha, PngColour::palette, PngColour::grey}) {
        SCOPED_TRACE(static_cast<int>(colour));
        // Neither side is a multiple of 8, so the passes of the interlacing end in incomplete
        // blocks at the right and lower edges.
        const PngPicture picture = noise_picture(53, 29, colour, 7);
        DecodeRun plain;
        DecodeRun interlaced;
        ASSERT_EQ(plain.decode(png_stream(picture, false)), DecodeStatus::decoded);
        ASSERT_EQ(interlaced.decode(png_stream(picture, true)), DecodeStatus::decoded);
        EXPECT_EQ(plain.pixels(), interlaced.pixels());
        EXPECT_EQ(plain.image.kind, interlaced.image.kind);
        // For the other kinds the alpha buffer holds no picture data, and comparing it would say
        // nothing.
        if (plain.image.kind == ColourKind::rgb_alpha) {
            EXPECT_EQ(plain.alpha(), interlaced.alpha());
        }
    }
}

// What other formats become: expected RGB and alpha per pixel from the stored samples.
TEST(DecodePng, OtherFormatsBecomeTheNearestKind) {
    struct Case {
        const char* name;
        PngColour colour;
        int depth;
        ColourKind kind;
    };
    const Case cases[] = {
        {"grey 1-bit", PngColour::grey, 1, ColourKind::rgb},
        {"grey 2-bit", PngColour::grey, 2, ColourKind::rgb},
        {"grey 4-bit", PngColour::grey, 4, ColourKind::rgb},
        {"grey 8-bit", PngColour::grey, 8, ColourKind::rgb},
        {"grey 16-bit", PngColour::grey, 16, ColourKind::rgb},
        {"grey+alpha 8-bit", PngColour::grey_alpha, 8, ColourKind::rgb_alpha},
        {"grey+alpha 16-bit", PngColour::grey_alpha, 16, ColourKind::rgb_alpha},
        {"rgb 16-bit", PngColour::rgb, 16, ColourKind::rgb},
        {"rgb+alpha 16-bit", PngColour::rgb_alpha, 16, ColourKind::rgb_alpha},
        {"palette 1-bit", PngColour::palette, 1, ColourKind::rgb},
        {"palette 2-bit", PngColour::palette, 2, ColourKind::rgb},
        {"palette 4-bit", PngColour::palette, 4, ColourKind::rgb},
    };
    // One generator with a fixed seed serves all cases in turn: runs repeat exactly, but adding or
    // moving a case changes the samples of those after it.
    std::mt19937 random(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PngPicture picture;
        // An odd width makes the rows of 1, 2 and 4-bit pictures end in the middle of a byte, so
        // the padding bits must be skipped.
        picture.width = 19;
        picture.height = 7;
        picture.colour = c.colour;
        picture.bit_depth = c.depth;
        const int channels = png_channels(c.colour);
        const int bytes = c.depth == 16 ? 2 : 1;
        // The number of values one stored byte may take: 2, 4 or 16 for the small depths, 256 for
        // whole bytes. A 16-bit sample is two such bytes.
        const int levels = c.depth < 8 ? 1 << c.depth : 256;
        // Samples below 8 bits still take one byte each in the fixture, and 16-bit ones take two
        // with the high byte first.
        picture.samples.resize(19u * 7u * channels * bytes);
        for (uint8_t& s : picture.samples) s = static_cast<uint8_t>(random() % levels);
        if (c.colour == PngColour::palette) {
            // The palette has exactly as many entries as there are index values, so no sample
            // points past its end.
            for (int i = 0; i < levels * 3; ++i)
                picture.palette.push_back(static_cast<uint8_t>(random()));
        }
        // The 8-bit value of sample s of pixel n: scaled up from small depths, the high byte
        // of 16-bit ones.
        auto sample = [&](size_t n, int s) -> uint8_t {
            // For 16-bit colour with alpha, sample 3 of pixel 2 stands at (2 * 4 + 3) * 2 = 22.
            const size_t at = (n * channels + s) * bytes;
            const uint8_t v = picture.samples[at];
            // Scaling maps the highest level to 255: a 4-bit 9 becomes 9 * 255 / 15 = 153 and a
            // 2-bit 2 becomes 170. The division leaves no remainder, because 1, 3 and 15 all
            // divide 255.
            return c.depth < 8 ? static_cast<uint8_t>(v * 255 / (levels - 1)) : v;
        };
        std::vector<uint8_t> rgb;
        std::vector<uint8_t> alpha;
        for (size_t n = 0; n < 19u * 7u; ++n) {
            if (c.colour == PngColour::palette) {
                const uint8_t index = picture.samples[n];
                rgb.insert(rgb.end(), picture.palette.begin() + 3 * index,
                           picture.palette.begin() + 3 * index + 3);
            } else if (c.colour == PngColour::grey || c.colour == PngColour::grey_alpha) {
                // Grey is repeated into all three colour channels, since the decoder has no kind
                // of its own for it.
                rgb.insert(rgb.end(), 3, sample(n, 0));
                if (c.colour == PngColour::grey_alpha) alpha.push_back(sample(n, 1));
            } else {
                for (int s = 0; s < 3; ++s) rgb.push_back(sample(n, s));
                if (c.colour == PngColour::rgb_alpha) alpha.push_back(sample(n, 3));
            }
        }
        DecodeRun run;
        ASSERT_EQ(run.decode(png_stream(picture)), DecodeStatus::decoded);
        EXPECT_EQ(run.image.kind, c.kind);
        EXPECT_EQ(run.pixels(), rgb);
        if (c.kind == ColourKind::rgb_alpha) {
            EXPECT_EQ(run.alpha(), alpha);
        }
    }
}

TEST(DecodePng, GreyTransparencyColourGivesNoAlpha) {
    PngPicture picture = noise_picture(8, 8, PngColour::grey, 9);
    picture.has_trans_colour = true;
    // A grey picture has a single transparent level, given here in the red field. The first pixel
    // has that level, so using it would have to produce alpha.
    picture.trans_red = picture.samples[0];
    DecodeRun run;
    ASSERT_EQ(run.decode(png_stream(picture)), DecodeStatus::decoded);
    EXPECT_EQ(run.image.kind, ColourKind::rgb);
    EXPECT_EQ(run.buffers.alpha[0], DecodeRun::kMarker);
}

TEST(DecodePng, IndexPastThePaletteReadsZerosAfterALargerPalette) {
    // The same buffers serve both pictures. The first leaves a full palette behind, without which
    // the second could not show stale entries.
    DecodeRun run;
    ASSERT_EQ(run.decode(png_stream(noise_picture(4, 4, PngColour::palette, 10))),
              DecodeStatus::decoded);
    // Two entries, index 5 used: the entries of the previous picture must not show.
    PngPicture small = solid_picture(2, 1, PngColour::palette, {5});
    // The samples are now 1 and 5. Index 1 is the last valid entry, 40, 50, 60, and index 5 lies
    // past the two entries and must read as zeros.
    small.samples[0] = 1;
    small.palette = {10, 20, 30, 40, 50, 60};
    ASSERT_EQ(run.decode(png_stream(small)), DecodeStatus::decoded);
    EXPECT_EQ(run.pixels(), (std::vector<uint8_t>{40, 50, 60, 0, 0, 0}));
}

TEST(DecodePng, StreamLongerThanThePieceBufferIsReadToItsEnd) {
    const PngPicture picture = noise_picture(20, 10, PngColour::rgb, 11);
    std::vector<uint8_t> stream = png_stream(picture);
    // Padding makes the stream 500000 bytes longer than the piece buffer while the picture stays
    // the same. The buffer's size must therefore not cut off data that is really there.
    ASSERT_TRUE(pad_png_to(stream, kPieceBufferSize + 500000));
    DecodeRun run;
    ASSERT_EQ(run.decode(stream), DecodeStatus::decoded);
    EXPECT_EQ(run.pixels(), picture.samples);
}

// A stream of 800 x 600 RGB whose image data inflates to far more than the picture needs.
std::vector<uint8_t> zlib_bomb_stream() {
    // 64 MiB of zeros, against the (800 * 3 + 1) * 600 = 1440600 bytes that the picture needs with
    // its filter bytes.
    std::vector<uint8_t> raw(64u * 1024u * 1024u, 0);
    // compressBound gives room for the worst case. compress2 then puts the real length into size,
    // and the vector is cut to it so that no unused bytes end up in the chunk.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(size);
    compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
    packed.resize(size);
    std::vector<uint8_t> stream(kPngSignature, kPngSignature + 8);
    append(stream, ihdr_chunk(800, 600, PngColour::rgb));
    append(stream, png_chunk("IDAT", packed));
    append(stream, png_chunk("IEND", {}));
    return stream;
}

TEST(DecodePng, DamagedStreamsGiveTheZeroStandIn) {
    const std::vector<uint8_t> good = png_stream(noise_picture(30, 20, PngColour::rgb_alpha, 12));
    const size_t ihdr_crc = 8 + 8 + 13;  // first CRC byte of IHDR
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        DecodeStatus status;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, DecodeStatus::damaged});
    cases.push_back({"signature only", {kPngSignature, kPngSignature + 8}, DecodeStatus::damaged});
    cases.push_back({"cut inside IHDR", {good.begin(), good.begin() + 20}, DecodeStatus::damaged});
    cases.push_back({"cut inside the image data",
                     {good.begin(), good.begin() + static_cast<ptrdiff_t>(good.size() / 2)},
                     DecodeStatus::damaged});
    std::vector<uint8_t> bad_ihdr_crc = good;
    bad_ihdr_crc[ihdr_crc] ^= 1;
    cases.push_back({"IHDR checksum", bad_ihdr_crc, DecodeStatus::damaged});
    std::vector<uint8_t> bad_idat = good;
    // Counted from the end, IEND takes 12 bytes and the checksum 4, so this is the last data byte
    // but one.
    bad_idat[good.size() - 12 - 6] ^= 0x40;  // inside IDAT's data or CRC
    cases.push_back({"IDAT checksum", bad_idat, DecodeStatus::damaged});
    std::vector<uint8_t> garbage(kPngSignature, kPngSignature + 8);
    // The first four bytes read as a chunk length of 0x0B30557A, and the type that follows starts
    // with 159, which is not a letter.
    for (int i = 0; i < 500; ++i) garbage.push_back(static_cast<uint8_t>(i * 37 + 11));
    cases.push_back({"garbage after the signature", garbage, DecodeStatus::damaged});
    // An ancillary chunk claiming more bytes than the piece buffer holds.
    std::vector<uint8_t> long_chunk = chunks_of(good);
    std::vector<uint8_t> past_end(kPngSignature, kPngSignature + 8);
    // The first 25 bytes after the signature are the complete IHDR chunk, so the header is sound
    // and the failure comes from the chunk behind it.
    past_end.insert(past_end.end(), long_chunk.begin(), long_chunk.begin() + 25);
    append(past_end, be32_bytes(3000000));
    append(past_end, {'p', 'r', 'V', 't'});
    cases.push_back({"read past the piece buffer", past_end, DecodeStatus::damaged});
    // A damaged checksum of an ancillary chunk is only a warning.
    std::vector<uint8_t> bad_ancillary(good.begin(), good.begin() + 33);
    std::vector<uint8_t> text_chunk = png_chunk("tEXt", std::vector<uint8_t>{'a', 0, 'b'});
    text_chunk.back() ^= 1;
    append(bad_ancillary, text_chunk);
    bad_ancillary.insert(bad_ancillary.end(), good.begin() + 33, good.end());
    cases.push_back({"ancillary checksum", bad_ancillary, DecodeStatus::decoded});
    // Inflating stops with the picture: the rest of the data is never expanded.
    cases.push_back({"zlib bomb", zlib_bomb_stream(), DecodeStatus::decoded});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeRun run;
        ASSERT_EQ(run.decode(c.stream), c.status);
        if (c.status == DecodeStatus::damaged) {
            EXPECT_EQ(run.image.width, kStandInWidth);
            EXPECT_EQ(run.image.height, kStandInHeight);
            EXPECT_EQ(run.pixels(), std::vector<uint8_t>(80 * 60 * 3, 0));
            EXPECT_EQ(run.alpha(), std::vector<uint8_t>(80 * 60, 0));
        }
    }
}

// The most the decoder holds for any valid picture of at most 800 x 600 is under 64 KiB;
// hostile streams must not cost it more than a picture does.
constexpr size_t kPictureDecoderMemory = 256 * 1024;

// A stream with the chunk inserted right after IHDR.
std::vector<uint8_t> with_chunk_after_header(const std::vector<uint8_t>& stream,
                                             const std::vector<uint8_t>& chunk) {
    // The signature, then IHDR with 4 bytes of length, 4 of type, 13 of data and 4 of checksum.
    // The inserted bytes are not examined, so callers can pass broken chunks or several in a row.
    const size_t after_ihdr = 8 + 25;
    std::vector<uint8_t> out(stream.begin(), stream.begin() + after_ihdr);
    append(out, chunk);
    out.insert(out.end(), stream.begin() + after_ihdr, stream.end());
    return out;
}

TEST(DecodePng, ChunksClaimingHugeLengthsCostNoMoreThanAPicture) {
    const std::vector<uint8_t> good = png_stream(noise_picture(30, 20, PngColour::rgb, 20));
    struct Case {
        std::string type;
        uint32_t length;
    };
    std::vector<Case> cases;
    // The length lies just under the largest one PNG allows, 0x7FFFFFFF, so it cannot be refused
    // for its value alone and the decoder has to cope with it.
    for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "iCCP", "eXIf", "pCAL", "sCAL"})
        cases.push_back({type, 0x7FFFFFF0});
    // The largest allowed length and two with the top bit set, which would turn negative in a
    // signed 32-bit number. IDAT is tried as well, because it is a chunk the decoder cannot simply
    // pass over.
    for (const uint32_t length : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        cases.push_back({"tEXt", length});
        cases.push_back({"IDAT", length});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " of " << std::hex << c.length);
        // The header claims the length; a few bytes of text follow, then the piece ends.
        std::vector<uint8_t> chunk = be32_bytes(c.length);
        append(chunk, std::vector<uint8_t>(c.type.begin(), c.type.end()));
        append(chunk, {'k', 'e', 'y', 0, 'v', 'a', 'l', 'u', 'e'});
        DecodeRun run;
        EXPECT_EQ(run.decode(with_chunk_after_header(good, chunk)), DecodeStatus::damaged);
        // The peak must follow what is really read. Allocating by the claimed length would ask for
        // about 2 GiB where 256 KiB are allowed.
        EXPECT_LE(run.image.decoder_peak, kPictureDecoderMemory);
        EXPECT_EQ(run.pixels(), std::vector<uint8_t>(80 * 60 * 3, 0));
    }
}

TEST(DecodePng, LongTextAndProfileChunksAreSkippedUnread) {
    // Well-formed chunks, each longer than the decoder may hold: the picture decodes as if they
    // were not there.
    const PngPicture picture = noise_picture(30, 20, PngColour::rgb, 21);
    const std::vector<uint8_t> good = png_stream(picture);
    for (const char* type : {"tEXt", "zTXt", "iTXt", "iCCP", "sPLT"}) {
        SCOPED_TRACE(type);
        std::vector<uint8_t> data = {'k', 'e', 'y', 0};
        // Longer than the allowance, so a decoder that stored the chunk would run over it. The
        // filler is not valid compressed text or a valid profile either, which does not matter as
        // long as the contents stay unread.
        data.resize(kDecoderAllowance + 4096, 'x');
        DecodeRun run;
        ASSERT_EQ(run.decode(with_chunk_after_header(good, png_chunk(type, data))),
                  DecodeStatus::decoded);
        EXPECT_EQ(run.pixels(), picture.samples);
        EXPECT_LE(run.image.decoder_peak, kPictureDecoderMemory);
    }
}

// What the library would say about a picture as a warning is no message of the conversion:
// nothing reaches the standard error, on a sound picture as on a damaged one.
TEST(DecodePng, LibraryWarningsStayQuiet) {
    const std::vector<uint8_t> good = png_stream(noise_picture(30, 20, PngColour::rgb, 22));
    // Claims nearly 2 GiB of text but brings a handful of bytes.
    std::vector<uint8_t> huge_text = be32_bytes(0x7FFFFFF0);
    append(huge_text, {'t', 'E', 'X', 't', 'k', 'e', 'y', 0, 'v'});
    // gAMA holds the gamma times 100000, so this is 1 / 2.2, an ordinary value. What is irregular
    // is the repetition of the chunk below.
    const std::vector<uint8_t> gamma = png_chunk("gAMA", be32_bytes(45455));
    std::vector<uint8_t> two_gammas = gamma;
    append(two_gammas, gamma);
    const struct {
        const char* name;
        std::vector<uint8_t> stream;
        DecodeStatus status;
    } cases[] = {
        {"text claiming 2 GiB", with_chunk_after_header(good, huge_text), DecodeStatus::damaged},
        {"gAMA twice", with_chunk_after_header(good, two_gammas), DecodeStatus::decoded},
        {"sBIT of 0",
         with_chunk_after_header(good, png_chunk("sBIT", std::vector<uint8_t>{0, 0, 0})),
         DecodeStatus::decoded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeRun run;
        testing::internal::CaptureStderr();
        const DecodeStatus status = run.decode(c.stream);
        // One capture of standard error can be active at a time, so it has to be ended in each
        // round before the next begins.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(status, c.status);
    }
}

// A stream served through a window of a few bytes, loaded afresh whenever a read leaves it.
struct SmallWindow {
    // Borrowed, so the stream must outlive the window. Stream and window come first because the
    // tests fill them in this order by position.
    const std::vector<uint8_t>* stream = nullptr;
    std::vector<uint8_t> window;
    // Counts attempts, including those that fail and the first load made by decode.
    size_t loads = 0;
    size_t fail_from = SIZE_MAX;  // offsets from here on cannot be loaded

    // Has the form StreamSource expects, so the object travels as an untyped pointer. It fills the
    // window from its start with the bytes at the given offset and returns how many there are; 0
    // means that the load failed.
    static size_t load(void* context, size_t offset) {
        auto* self = static_cast<SmallWindow*>(context);
        ++self->loads;
        if (offset >= self->fail_from) return 0;
        // The last load is usually shorter: with 100 bytes and a window of 61, offset 61 yields
        // 39. The offset must not lie past the stream's end, as the subtraction is unsigned.
        const size_t n = std::min(self->window.size(), self->stream->size() - offset);
        std::copy_n(self->stream->begin() + static_cast<ptrdiff_t>(offset), n,
                    self->window.begin());
        return n;
    }
    DecodeStatus decode(DecodeRun& run) {
        // The decoder is handed a window that is already filled, so the first part is loaded here.
        // Later loads come from the decoder through the callback.
        load(this, 0);
        run.image = run.buffers.image_for(window.data(), window.size(), stream->size(),
                                          StreamSource{load, this});
        run.status = decode_png(run.image);
        return run.status;
    }
};

TEST(DecodePng, StreamReadThroughAWindowGivesTheSamePicture) {
    PngPicture palette = noise_picture(41, 23, PngColour::palette, 22);
    std::vector<uint8_t> padded = png_stream(noise_picture(45, 17, PngColour::rgb_alpha, 23));
    // 70000 bytes of padding make this stream much longer than the larger window, so both window
    // sizes have to be reloaded for it.
    ASSERT_TRUE(pad_png_to(padded, padded.size() + 70000));
    const std::vector<std::vector<uint8_t>> streams = {
        png_stream(noise_picture(50, 40, PngColour::rgb, 24)),
        png_stream(palette, true),
        padded,
    };
    // 61 bytes are fewer than most chunks hold, so reads often straddle the window's edge. 4096
    // bytes take in the small palette stream as a whole.
    for (const size_t window_size : {size_t{61}, size_t{4096}}) {
        for (size_t s = 0; s < streams.size(); ++s) {
            SCOPED_TRACE(testing::Message() << "stream " << s << ", window " << window_size);
            DecodeRun whole;
            ASSERT_EQ(whole.decode(streams[s]), DecodeStatus::decoded);
            SmallWindow small{&streams[s], std::vector<uint8_t>(window_size)};
            DecodeRun windowed;
            ASSERT_EQ(small.decode(windowed), DecodeStatus::decoded);
            // A stream that fits gets by with the one load made up front. One that does not must
            // have caused more, otherwise it was not read through the window at all.
            EXPECT_EQ(small.loads > 1, streams[s].size() > window_size);
            EXPECT_EQ(windowed.image.kind, whole.image.kind);
            EXPECT_EQ(windowed.pixels(), whole.pixels());
            EXPECT_EQ(windowed.alpha(), whole.alpha());
        }
    }
    // A window that cannot be loaded ends the decode as a damaged picture.
    SmallWindow failing{&streams[0], std::vector<uint8_t>(61)};
    // Loads work for the first half of the stream, so the header is read and the failure falls
    // into the middle of the picture.
    failing.fail_from = streams[0].size() / 2;
    DecodeRun run;
    EXPECT_EQ(failing.decode(run), DecodeStatus::damaged);
    EXPECT_EQ(run.pixels(), std::vector<uint8_t>(80 * 60 * 3, 0));
}

// Takes every block the heap still has to give, so that no allocation can succeed after it
// while the address space may not grow. Returns how many it took.

TEST(DecodePng, DecoderMemoryKeptFromPictureToPictureChangesNothing) {
    // One set of buffers decodes pictures of different formats and widths in turn, taking the
    // decoder's blocks kept from the ones before; each comes out as it does on fresh buffers.
    const std::vector<PngPicture> pictures = {
        noise_picture(800, 6, PngColour::rgb_alpha, 31), noise_picture(30, 20, PngColour::rgb, 32),
        noise_picture(640, 4, PngColour::palette, 33),
        noise_picture(800, 6, PngColour::rgb_alpha, 34), noise_picture(5, 7, PngColour::grey, 35)};
    // The library decodes them all here, sound pictures too.
    DecodeRun reused;
    // Set on the fresh runs as well, so that both take the same path and differ only in the blocks
    // they start with.
    reused.decode_whole = false;
    for (size_t k = 0; k < pictures.size(); ++k) {
        SCOPED_TRACE(k);
        const std::vector<uint8_t> stream = png_stream(pictures[k]);
        DecodeRun fresh;
        fresh.decode_whole = false;
        ASSERT_EQ(fresh.decode(stream), DecodeStatus::decoded);
        ASSERT_EQ(reused.decode(stream), DecodeStatus::decoded);
        EXPECT_EQ(reused.pixels(), fresh.pixels());
        EXPECT_EQ(reused.image.kind, fresh.image.kind);
        if (fresh.image.kind == ColourKind::rgb_alpha) {
            EXPECT_EQ(reused.alpha(), fresh.alpha());
        }
        // Blocks taken from the kept ones must count towards the peak just like new ones, or the
        // memory limit would depend on which pictures came before.
        EXPECT_EQ(reused.image.decoder_peak, fresh.image.decoder_peak);
        // Without any kept block the comparison would prove nothing about reuse. The next check
        // makes sure that the amount kept stays bounded.
        EXPECT_GT(reused.buffers.decoder_blocks.kept_blocks(), 0u);
        EXPECT_LE(reused.buffers.decoder_blocks.kept_bytes(), kDecoderKeptBytes);
    }
}
#ifndef _WIN32
// Needs fork and a limit of address space.
size_t use_up_the_heap() {
    size_t taken = 0;
    // Starts at 16 MiB and halves down to 8 KiB, then goes down in steps of 16 bytes. The large
    // sizes use up the space quickly and the small ones fill the gaps that are left.
    for (size_t size = size_t{1} << 24; size >= 16; size = size > 8192 ? size / 2 : size - 16) {
        for (void* block; (block = std::malloc(size)) != nullptr; ++taken) {
            // The volatile write makes the block count as used. A compiler may otherwise drop an
            // allocation whose memory is never touched, and the heap would stay free.
            static_cast<volatile uint8_t*>(block)[0] = 1;
        }
    }
    return taken;
}

TEST(DecodePng, RunningOutOfMemoryIsNotADamagedPicture) {
#ifdef MORVICK_UNDER_SANITIZER
    GTEST_SKIP() << "sanitizer runtimes do not run under a limit of address space";
#endif
    const std::vector<uint8_t> stream = png_stream(noise_picture(30, 20, PngColour::rgb, 25));
    // Stream and buffers are set up before the fork, while memory is still available, so the
    // decode in the child fails over the decoder's own allocations.
    DecodeRun run;
    // The limit and the exhausted heap cannot be undone, so they are confined to a child process
    // and the other tests keep their memory.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A limit of 0 leaves existing mappings in place but forbids new ones, so the heap can
        // hand out no more than it already has.
        const rlimit none{0, 0};
        // Codes 100 and 101 tell a failed preparation from a result of the decoder. The child
        // leaves by _exit, which skips the exit handlers inherited from the test program, and
        // makes no test assertions, since they may need memory.
        if (::setrlimit(RLIMIT_AS, &none) != 0) ::_exit(100);
        if (use_up_the_heap() == 0) ::_exit(101);
        const DecodeStatus status = run.decode(stream);
        const bool stand_in = run.image.width == kStandInWidth && run.buffers.pixels[0] == 0;
        ::_exit(static_cast<int>(status) * 2 + (stand_in ? 0 : 1));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // False if a signal ended the child, so a crash for lack of memory is reported as such and not
    // read as an exit code.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(DecodeStatus::out_of_memory) * 2);
}
#endif

TEST(DecodePng, DamagedPictureKeepsTheKindOfItsHeader) {
    const std::vector<uint8_t> good = png_stream(noise_picture(30, 20, PngColour::rgb_alpha, 13));
    DecodeRun run;
    // 60 bytes hold the signature and the 25 bytes of IHDR, then break off 27 bytes further on, so
    // the colour type is known before the damage is met.
    ASSERT_EQ(run.decode({good.begin(), good.begin() + 60}), DecodeStatus::damaged);
    EXPECT_EQ(run.image.kind, ColourKind::rgb_alpha);
    // The same buffers are used again without a header to read. The kind returns to rgb and does
    // not remain from the picture before.
    ASSERT_EQ(run.decode({}), DecodeStatus::damaged);
    EXPECT_EQ(run.image.kind, ColourKind::rgb);
}

// Calls read_piece_bytes under a jump point; false when the decoder's error handling was
// entered. Holds no object with a destructor, since the error leaves by a long jump.
bool read_guarded(png_structp png, uint8_t* out, size_t count) {
    // setjmp returns 0 when the jump point is set and a nonzero value when the error handler jumps
    // back here, so a refused read arrives at this line a second time.
    if (setjmp(png_jmpbuf(png))) return false;
    read_piece_bytes(png, out, count);
    return true;
}

// The PNG library does not allow an error handler to return, so this one jumps to the point set in
// read_guarded. It prints nothing, unlike the library's default.
void quiet_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

TEST(DecodePng, ReadFunctionServesZerosUpToThePieceBufferAndRefusesBeyond) {
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    PictureBuffers buffers;
    DecodedImage image = buffers.image_for(data.data(), data.size());
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, nullptr);
    ASSERT_NE(png, nullptr);
    // The library hands the image's address back to the read function, so the image must stay in
    // place until the reader is destroyed.
    png_set_read_fn(png, &image, read_piece_bytes);
    uint8_t out[4];
    ASSERT_TRUE(read_guarded(png, out, 4));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    // Two of the ten bytes are left, so a read of four gets 9 and 10 and then zeros. The position
    // still advances by the full four, to 12, past the end of the data.
    image.read_pos = 8;
    ASSERT_TRUE(read_guarded(png, out, 4));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{9, 10, 0, 0}));
    EXPECT_EQ(image.read_pos, 12u);
    // Four bytes before the limit: a read that ends exactly on it is served, all zeros here, and a
    // single byte more is refused.
    image.read_pos = kPieceBufferSize - 4;
    EXPECT_TRUE(read_guarded(png, out, 4));
    EXPECT_FALSE(read_guarded(png, out, 1));
    png_destroy_read_struct(&png, nullptr, nullptr);
}

}  // namespace
}  // namespace morvick
