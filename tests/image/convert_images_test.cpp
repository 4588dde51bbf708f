/*
 * Runs the whole image conversion over archives built in memory and checks what it returns, what
 * it reports and what database it leaves behind. The helpers turn generated pictures into PNG
 * streams and join them into an archive. ImageRun puts that archive into a fresh folder, prepares
 * the settings and records the reporter's calls. A test arranges everything else first, such as an
 * earlier output file or a status to stop at, then calls convert and reads back the calls and the
 * file. Records are unpacked again with decompress_image, so expectations are mostly about pixels
 * and not about compressed bytes.
 */
#include "image/convert_images.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "image/codec/decompress_image.h"
#include "image/image_messages.h"
#include "support/sample_game/sample_images.h"
#include "support/testing/database_records.h"
#include "support/testing/recording_reporter.h"
#include "support/testing/temp_folder.h"
#include "support/testing/test_run.h"
#include "tests/image/image_fixtures.h"

namespace morvick {
namespace {

using Calls = std::vector<std::string>;

// An image conversion over an archive in a fresh folder that serves as game and output folder.
struct ImageRun : TestRun {
    TempFolder folder;
    std::string cancel_at_status;  // a stop is requested once this status has been shown

    ImageRun(const std::vector<uint8_t>& archive, int32_t mode, int32_t threads) {
        write_file_bytes(folder.file("res.mip"), archive);
        // The game folder carries a trailing slash while the output folder below does not.
        settings.game_folder = folder.path() + "/";
        settings.output_folder = folder.path();
        settings.output_mode = output_mode_of_value(mode);
        settings.threads = threads;
        // The hook captures this object's address, so an ImageRun must stay where it was built: a
        // copy or a moved object would carry a hook that still sets the first one's stop flag.
        reporter.on_call = [this](const std::string& call) {
            // The flag is set from inside the reporter call, so the conversion meets it at its
            // next poll and not at a moment that depends on timing. An empty cancel_at_status
            // leaves the hook without effect.
            if (!cancel_at_status.empty() && call == "status " + cancel_at_status) stop.store(1);
        };
    }
    // Progress runs in thousandths: share is the part of the bar this conversion may fill and base
    // is where it starts. The defaults give it the whole bar, while 500 and 500 give it the second
    // half.
    ConversionOutcome convert(int32_t share = 1000, int32_t base = 0) {
        return convert_images(context(), share, base);
    }
    std::string output_path() const { return folder.file("qrv_res.pdb"); }
    bool has_output() const { return std::filesystem::exists(output_path()); }
    std::vector<uint8_t> output() const { return read_file_bytes(output_path()); }
    // Keeps the reporter's order and drops progress and status calls, for tests that care about
    // messages alone. Searching backwards from position 0 makes rfind a plain test of the prefix.
    Calls messages() {
        Calls out;
        for (const std::string& call : reporter.calls())
            if (call.rfind("message ", 0) == 0) out.push_back(call);
        return out;
    }
};

// Pieces lie directly behind one another with no index or separator. The flag stores the pieces at
// odd positions complemented, so for three streams the middle one is changed and both forms meet
// in one archive.
std::vector<uint8_t> archive_of(const std::vector<std::vector<uint8_t>>& streams,
                                bool complement_odd_pieces = false) {
    std::vector<uint8_t> archive;
    for (size_t i = 0; i < streams.size(); ++i)
        append(archive, png_as_piece(streams[i], complement_odd_pieces && i % 2 == 1));
    return archive;
}

// Gives the number as the status shows it, padded with zeros: 7 becomes 007 and 536 stays 536.
std::string three_digits(size_t i) {
    char text[8];
    std::snprintf(text, sizeof text, "%03zu", i);
    return text;
}

// A truecolour picture with alpha whose image data checksum is broken.
std::vector<uint8_t> damaged_stream() {
    std::vector<uint8_t> stream = png_stream(noise_picture(40, 30, PngColour::rgb_alpha, 77));
    // The closing IEND chunk takes 12 bytes (length, type and checksum, no data), so one byte
    // before it is the end of the preceding checksum. A single flipped bit makes that checksum
    // wrong while the compressed data stays intact.
    stream[stream.size() - 12 - 1] ^= 0x01;  // last byte of IDAT's CRC
    return stream;
}

// The 537 tiny pictures of a game-sized archive.
std::vector<uint8_t> tiny_archive() {
    std::vector<std::vector<uint8_t>> streams;
    // Widths cycle through 4, 5 and 6 and the seed is the index, so neighbouring pictures differ
    // in content and a record in the wrong place has something to differ by.
    for (uint32_t i = 0; i < 537; ++i)
        streams.push_back(png_stream(noise_picture(4 + i % 3, 3, PngColour::rgb, i)));
    return archive_of(streams, true);
}

TEST(ConvertImages, ProgressStatusAndDatabaseOfAGameSizedArchive) {
    struct Case {
        int32_t share, base;
        // The progress expected just before the piece of that number.
        int32_t before_0, before_1, before_2, before_536;
    };
    // The values fit base + i * share / 538, rounded down, where 538 is the number of pieces plus
    // one. Piece 536 gives 536000 / 538 = 996 with the full share, and 500 + 268000 / 538 = 998
    // with half. The extra part leaves room for the step to the end of the share once all pictures
    // are done.
    const Case cases[] = {{1000, 0, 0, 1, 3, 996}, {500, 500, 500, 500, 501, 998}};
    const std::vector<uint8_t> archive = tiny_archive();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "share " << c.share << ", base " << c.base);
        ImageRun run(archive, 16, 4);
        EXPECT_EQ(run.convert(c.share, c.base), ConversionOutcome::written);
        const Calls calls = run.reporter.calls();
        // A progress and a status call for each picture, then one more pair for writing the
        // database. The loop below indexes calls by this layout, so a wrong count has to end the
        // test here.
        ASSERT_EQ(calls.size(), 2 * 537u + 2);
        // Starting below zero lets the first progress of 0 pass. The comparison allows equal
        // neighbours because half a share is too coarse to move at each piece: pieces 0 and 1 both
        // show 500.
        int32_t last = -1;
        for (size_t i = 0; i < 537; ++i) {
            const std::string& progress = calls[2 * i];
            ASSERT_EQ(progress.rfind("progress ", 0), 0u) << progress;
            const int32_t value = std::stoi(progress.substr(9));
            ASSERT_GE(value, last);
            last = value;
            ASSERT_EQ(calls[2 * i + 1], "status " + three_digits(i));
        }
        EXPECT_EQ(calls[0], "progress " + std::to_string(c.before_0));
        EXPECT_EQ(calls[2], "progress " + std::to_string(c.before_1));
        EXPECT_EQ(calls[4], "progress " + std::to_string(c.before_2));
        EXPECT_EQ(calls[2 * 536], "progress " + std::to_string(c.before_536));
        // Base plus share is 1000 in both cases, so both runs end on a full bar before the output
        // status appears.
        EXPECT_EQ(calls[2 * 537], "progress 1000");
        EXPECT_EQ(calls[2 * 537 + 1], "status output PDB");

        const std::vector<uint8_t> file = run.output();
        // The Palm database header is 78 bytes long, and the checks below read up to byte 68, so
        // the size is settled before any of them.
        ASSERT_GE(file.size(), 80u);
        // The name field has a fixed 32 bytes: 16 characters of text and 16 zeros behind it.
        EXPECT_EQ(std::string(file.begin(), file.begin() + 32),
                  std::string("PalmQRV png File") + std::string(16, '\0'));
        // In the Palm database header the type stands at byte 60 and the creator at byte 64, four
        // characters each.
        EXPECT_EQ(std::string(file.begin() + 60, file.begin() + 68), "aC18pQRV");
        const DatabaseRecords pdb = database_records(file);
        ASSERT_EQ(pdb.records.size(), 537u);
        // The id words count up by one from the first record, so the last is 0x34F300 + 0x218 =
        // 0x34F518. Looking at both ends shows that the numbering follows the order of the pieces.
        EXPECT_EQ(pdb.id_word(0), 0x34F300u);
        EXPECT_EQ(pdb.id_word(536), 0x34F300u + 536);
    }
}

// Pictures whose records are known in every detail: each decodes to one repeated pattern.
TEST(ConvertImages, RecordsOfKnownPicturesByMode) {
    // All samples are index 0, whose entry is black with an alpha of 0. If the tRNS alpha were
    // used the record would hold the transparent value 0x00 and not the 0xFF expected below.
    PngPicture black_palette = solid_picture(800, 600, PngColour::palette, {0});
    black_palette.palette = {0, 0, 0};
    black_palette.palette_alpha = {0};
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        int32_t mode;
        // The first byte is the mode plus 3. The third is half the row's width in units and the
        // fourth is the height: 800 x 600 shrinks to 160 x 120, grey4 packs two samples into a
        // byte, so a row has 80 units and the header says 40 and 120.
        std::vector<uint8_t> header;
        std::vector<uint8_t> pattern;  // the picture's bytes repeat this
    };
    const std::vector<Case> cases = {
        {"white, grey4",
         png_stream(solid_picture(800, 600, PngColour::rgb, {255, 255, 255})),
         0,
         {3, 6, 40, 120, 0, 0},
         std::vector<uint8_t>(80, 0x00)},
        {"white, grey4 high resolution",
         png_stream(solid_picture(800, 600, PngColour::rgb, {255, 255, 255})),
         128,
         {131, 6, 80, 240, 0, 0},
         std::vector<uint8_t>(160, 0x00)},
        {"opaque black with alpha, indexed8",
         png_stream(solid_picture(800, 600, PngColour::rgb_alpha, {0, 0, 0, 255})),
         16,
         {19, 6, 80, 120, 0, 0},
         std::vector<uint8_t>(160, 40)},
        {"transparent, indexed8 high resolution",
         png_stream(solid_picture(800, 600, PngColour::rgb_alpha, {0, 0, 0, 0})),
         144,
         {147, 6, 160, 240, 0, 0},
         std::vector<uint8_t>(320, 0)},
        {"red, rgb565",
         png_stream(solid_picture(800, 600, PngColour::rgb, {255, 0, 0})),
         32,
         {35, 6, 80, 120, 0, 0},
         {0xF8, 0x00}},
        {"grey 128, dithered",
         png_stream(solid_picture(800, 600, PngColour::rgb, {128, 128, 128})),
         16,
         {19, 6, 80, 120, 0, 0},
         [] {
             // The pattern spans two rows of 160 bytes because the dither is a checkerboard: the
             // second row swaps the values of the first. A one-row pattern could not tell it from
             // vertical stripes.
             std::vector<uint8_t> rows;
             for (int c = 0; c < 160; ++c) rows.push_back(c % 2 == 0 ? 50 : 165);
             for (int c = 0; c < 160; ++c) rows.push_back(c % 2 == 0 ? 165 : 50);
             return rows;
         }()},
        {"black palette with tRNS stays opaque",
         png_stream(black_palette),
         0,
         {3, 6, 40, 120, 0, 0},
         std::vector<uint8_t>(80, 0xFF)},
        {"too wide: 80 x 60 of zeros, black without alpha",
         png_stream(solid_picture(801, 600, PngColour::rgb, {255, 255, 255})),
         0,
         {3, 6, 4, 12, 0, 0},
         std::vector<uint8_t>(8, 0xFF)},
        {"damaged with alpha: 80 x 60 of zeros, transparent",
         damaged_stream(),
         0,
         {3, 6, 4, 12, 0, 0},
         std::vector<uint8_t>(8, 0x00)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each picture once plain and once complemented.
        ImageRun run(archive_of({c.stream, c.stream}, true), c.mode, 1);
        ASSERT_EQ(run.convert(), ConversionOutcome::written);
        const DatabaseRecords pdb = database_records(run.output());
        ASSERT_EQ(pdb.records.size(), 2u);
        // The complement concerns storage in the archive alone, so both forms of a picture must
        // give the same record byte for byte.
        EXPECT_EQ(pdb.records[0], pdb.records[1]);
        const std::vector<uint8_t>& record = pdb.records[0];
        ASSERT_GE(record.size(), 6u);
        EXPECT_EQ(std::vector<uint8_t>(record.begin(), record.begin() + 6), c.header);
        const DecompressedRecord picture = decompress_image(record);
        ASSERT_TRUE(picture.ok()) << static_cast<int>(picture.error);
        // Width counts units and not pixels, so the unit size is needed for bytes: the rgb565
        // record has 160 units of 2 bytes in 120 rows, 38400 bytes in all.
        std::vector<uint8_t> expected(static_cast<size_t>(picture.width) * picture.unit_size *
                                      picture.height);
        // The pattern is repeated over the whole picture without regard to rows, which works
        // because each row length here is a multiple of the pattern or, for the dither, exactly
        // half of it.
        for (size_t n = 0; n < expected.size(); ++n) expected[n] = c.pattern[n % c.pattern.size()];
        EXPECT_EQ(picture.pixels, expected);
    }
}

TEST(ConvertImages, PaddingOfAnOddSizedPictureIsBlack) {
    // 781 x 301 white: 157 x 61 samples padded to 160 x 62; the padding is RGB zero, black.
    ImageRun run(archive_of({png_stream(solid_picture(781, 301, PngColour::rgb, {255, 255, 255}))}),
                 0, 1);
    ASSERT_EQ(run.convert(), ConversionOutcome::written);
    const DecompressedRecord picture =
        decompress_image(database_records(run.output()).records.at(0));
    ASSERT_TRUE(picture.ok());
    // In units of two grey4 samples, so 80 stands for the 160 padded columns.
    ASSERT_EQ(picture.width, 80);
    ASSERT_EQ(picture.height, 62);
    for (int32_t r = 0; r < 62; ++r) {
        const uint8_t* row = picture.pixels.data() + r * 80;
        if (r < 60) {
            EXPECT_EQ(row[0], 0x00) << "row " << r;
            EXPECT_EQ(row[79], 0xFF) << "row " << r;  // columns 158 and 159
        } else if (r == 61) {
            EXPECT_EQ(std::vector<uint8_t>(row, row + 80), std::vector<uint8_t>(80, 0xFF));
        }
    }
}

// A picture whose high-resolution indexed8 record cannot fit into 64 KiB.
std::vector<uint8_t> incompressible_stream() {
    // Noise does not shrink under compression, and at 320 x 240 with one byte a pixel the record
    // would need about 76800 bytes, above the 65536 limit.
    return png_stream(noise_picture(800, 600, PngColour::rgb, 99));
}

TEST(ConvertImages, MessagesAndRecordsDoNotDependOnTheThreadCount) {
    const std::vector<uint8_t> good = png_stream(noise_picture(200, 150, PngColour::rgb_alpha, 5));
    // The two kinds of trouble alternate among sound pictures and fall on both plain and
    // complemented pieces. With several threads a later piece can be finished first, which is what
    // would upset the order of messages.
    const std::vector<uint8_t> archive =
        archive_of({good, damaged_stream(), incompressible_stream(), good, damaged_stream(),
                    incompressible_stream(), good},
                   true);
    // Messages follow the order of the pieces: 1 and 4 are damaged, 2 and 5 too large. The text
    // about 64K names no piece, so its place among the calls is what ties it to one.
    const Calls expected_messages = {
        "message morvick: res.mipの001番の画像が壊れています",
        "message KZLPalmImageCompress/Type3: over 64K",
        "message morvick: res.mipの004番の画像が壊れています",
        "message KZLPalmImageCompress/Type3: over 64K",
    };
    ImageRun single(archive, 144, 1);
    ASSERT_EQ(single.convert(), ConversionOutcome::written);
    EXPECT_EQ(single.messages(), expected_messages);
    const Calls single_calls = single.reporter.calls();
    // Each message comes right after the status of its piece.
    const auto at = [&](const std::string& call) {
        return std::find(single_calls.begin(), single_calls.end(), call) - single_calls.begin();
    };
    EXPECT_EQ(at(expected_messages[0]), at("status 001") + 1);
    EXPECT_EQ(at("message KZLPalmImageCompress/Type3: over 64K"), at("status 002") + 1);
    // The coder's message is its own box; the window shows it on the main window.
    EXPECT_EQ(single.reporter.message_sources(),
              (std::vector<MessageSource>{MessageSource::conversion, MessageSource::record_coder,
                                          MessageSource::conversion, MessageSource::record_coder}));
    const DatabaseRecords pdb = database_records(single.output());
    ASSERT_EQ(pdb.records.size(), 7u);
    // A picture that is too large still gets a record, of 65534 bytes, so the records after it
    // keep the numbers of their pieces.
    EXPECT_EQ(pdb.records[2].size(), 65534u);

    // Fewer threads than the seven pieces and more than them. The complete call sequence is
    // compared, progress and status included, and the file byte for byte.
    for (const int32_t threads : {2, 5, 16}) {
        ImageRun many(archive, 144, threads);
        ASSERT_EQ(many.convert(), ConversionOutcome::written);
        EXPECT_EQ(many.reporter.calls(), single_calls) << threads << " threads";
        EXPECT_EQ(many.output(), single.output()) << threads << " threads";
    }
}

TEST(ConvertImages, SampleArchiveGivesTheSameBytesWithAnyThreadCount) {
    const SampleArchive sample = make_sample_archive(small_image_options(), 11);
    ASSERT_TRUE(sample.ok) << sample.error;
    for (const OutputMode accepted : kAcceptedModes) {
        const int32_t mode = accepted.byte();
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        ImageRun single(sample.bytes, mode, 1);
        ASSERT_EQ(single.convert(), ConversionOutcome::written);
        // The single-threaded file is the reference, and its records are checked below before it
        // is used to judge the run with seven threads.
        const std::vector<uint8_t> expected = single.output();
        const DatabaseRecords pdb = database_records(expected);
        ASSERT_EQ(pdb.records.size(), sample.pieces.size());
        for (size_t i = 0; i < pdb.records.size(); ++i) {
            const DecompressedRecord picture = decompress_image(pdb.records[i]);
            EXPECT_TRUE(picture.ok()) << "record " << i;
            // The record's first byte depends on the mode alone: mode 16 gives 19 for all its
            // records, whatever the picture.
            EXPECT_EQ(pdb.records[i][0], mode + 3) << "record " << i;
        }
        ImageRun many(sample.bytes, mode, 7);
        ASSERT_EQ(many.convert(), ConversionOutcome::written);
        EXPECT_EQ(many.output(), expected);
        EXPECT_EQ(many.reporter.calls(), single.reporter.calls());
    }
}

TEST(ConvertImages, DamagedArchives) {
    const std::vector<uint8_t> a = png_stream(noise_picture(30, 20, PngColour::rgb, 1));
    const std::vector<uint8_t> b = png_stream(noise_picture(25, 40, PngColour::palette, 2));
    const std::vector<uint8_t> whole = archive_of({a, b, a}, true);
    // A piece is the PNG stream without its 8-byte signature, so the second starts at the first
    // stream's size less 8, and the third follows by the same reckoning. The cuts below are
    // measured from these offsets.
    const size_t second = a.size() - 8;
    const size_t third = second + b.size() - 8;
    // The header asks for a picture far above 800 x 600, with four bytes of image data behind it.
    // Its case expects a record and no message: too large is not the same as damaged.
    std::vector<uint8_t> huge_header(kPngSignature, kPngSignature + 8);
    append(huge_header, ihdr_chunk(65535, 65535, PngColour::rgb));
    append(huge_header, png_chunk("IDAT", std::vector<uint8_t>{0x78, 0x9C, 0x03, 0x00}));
    append(huge_header, png_chunk("IEND", {}));
    std::vector<uint8_t> bomb(kPngSignature, kPngSignature + 8);
    {
        // 32 MiB of zeros, although 800 x 600 with alpha needs (800 * 4 + 1) * 600 = 1920600
        // bytes, the extra one being each row's filter byte. Zero filters and zero samples make
        // the needed part a valid picture.
        std::vector<uint8_t> raw(32u * 1024u * 1024u, 0);
        uLongf size = compressBound(static_cast<uLong>(raw.size()));
        std::vector<uint8_t> packed(size);
        compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
        packed.resize(size);
        append(bomb, ihdr_chunk(800, 600, PngColour::rgb_alpha));
        append(bomb, png_chunk("IDAT", packed));
        append(bomb, png_chunk("IEND", {}));
    }
    std::vector<uint8_t> garbage = archive_of({a});
    // Five bytes that start no piece, placed between two good ones. Skipping the archive's first
    // byte further down turns the same data into one that does not begin with a picture.
    append(garbage, {0x42, 0x42, 0x42, 0x42, 0x42});
    append(garbage, archive_of({b}));

    struct Case {
        const char* name;
        std::vector<uint8_t> archive;
        size_t records;  // 0: no database written
        Calls messages;
    };
    // Piece numbers in messages start from zero, so 002 is the third piece.
    const std::string damaged_002 = "message morvick: res.mipの002番の画像が壊れています";
    const std::string damaged_001 = "message morvick: res.mipの001番の画像が壊れています";
    const std::vector<Case> cases = {
        {"cut at a piece boundary", {whole.begin(), whole.begin() + third}, 2, {}},
        {"cut inside the last piece",
         {whole.begin(), whole.begin() + third + 40},
         3,
         {damaged_002}},
        {"cut four bytes into the last piece",
         {whole.begin(), whole.begin() + third + 4},
         3,
         {damaged_002}},
        {"one byte after the last piece", {whole.begin(), whole.begin() + third + 1}, 2, {}},
        // Bytes between pieces belong to the piece before; its decoder never reads them.
        {"garbage between pieces", garbage, 2, {}},
        {"no picture at the start",
         std::vector<uint8_t>(garbage.begin() + 1, garbage.end()),
         0,
         {"message morvick: res.mipの先頭がPNGの画像になっていません"}},
        {"IHDR of 65535 x 65535", archive_of({a, huge_header, a}), 3, {}},
        {"zlib bomb within 800 x 600", archive_of({a, bomb}, true), 2, {}},
        {"checksum error", archive_of({a, damaged_stream(), a}), 3, {damaged_001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int32_t threads : {1, 3}) {
            ImageRun run(c.archive, 16, threads);
            const ConversionOutcome result = run.convert();
            EXPECT_EQ(run.messages(), c.messages);
            if (c.records == 0) {
                EXPECT_EQ(result, ConversionOutcome::archive_damaged);
                EXPECT_FALSE(run.has_output());
                // Without a database there are no records to read, so the checks below would have
                // no file to open.
                continue;
            }
            EXPECT_EQ(result, ConversionOutcome::written);
            const DatabaseRecords pdb = database_records(run.output());
            ASSERT_EQ(pdb.records.size(), c.records);
            for (const std::vector<uint8_t>& record : pdb.records)
                EXPECT_TRUE(decompress_image(record).ok());
        }
    }
}

TEST(ConvertImages, CancellationCommitsNothingFurtherAndWritesNothing) {
    const std::vector<uint8_t> archive =
        archive_of({png_stream(noise_picture(50, 40, PngColour::rgb, 1)),
                    png_stream(noise_picture(60, 30, PngColour::rgb_alpha, 2)),
                    png_stream(noise_picture(70, 20, PngColour::rgb, 3)),
                    png_stream(noise_picture(20, 20, PngColour::rgb, 4)),
                    png_stream(noise_picture(30, 60, PngColour::palette, 5)),
                    png_stream(noise_picture(40, 10, PngColour::rgb, 6))},
                   true);
    // Stands for the database of a former run. Finding these bytes unchanged afterwards shows that
    // a cancelled conversion neither replaces nor removes it.
    const std::vector<uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    struct Case {
        const char* status;  // cancellation is requested once this status is shown
        Calls calls;
    };
    // Six pieces split the bar into seven parts, so piece 1 shows 1000 / 7 = 142 and piece 3 shows
    // 3000 / 7 = 428. Progress is shown before the poll and the status after it, which is why the
    // first list ends on a progress. Several threads may have run ahead by then, yet the calls
    // must not show it.
    const Case cases[] = {
        // Seen by the poll before piece 3: nothing after its progress.
        {"002",
         {"progress 0", "status 000", "progress 142", "status 001", "progress 285", "status 002",
          "progress 428"}},
        // After the last poll: every piece is converted, the write is still skipped.
        {"005",
         {"progress 0", "status 000", "progress 142", "status 001", "progress 285", "status 002",
          "progress 428", "status 003", "progress 571", "status 004", "progress 714",
          "status 005"}},
    };
    for (const Case& c : cases) {
        for (const int32_t threads : {1, 4}) {
            SCOPED_TRACE(testing::Message()
                         << "cancel at " << c.status << ", " << threads << " threads");
            ImageRun run(archive, 0, threads);
            write_file_bytes(run.output_path(), earlier);
            run.cancel_at_status = c.status;
            EXPECT_EQ(run.convert(), ConversionOutcome::cancelled);
            EXPECT_EQ(run.reporter.calls(), c.calls);
            EXPECT_EQ(run.output(), earlier);
        }
    }
}

TEST(ConvertImages, CancelledBeforeTheFirstPieceShowsOnlyTheBase) {
    ImageRun run(tiny_archive(), 0, 4);
    // Set before convert, so the first poll already sees it. The starting progress is still shown,
    // and it is the base of 500 and not 0.
    run.stop.store(1);
    EXPECT_EQ(run.convert(500, 500), ConversionOutcome::cancelled);
    EXPECT_EQ(run.reporter.calls(), Calls{"progress 500"});
    EXPECT_FALSE(run.has_output());
}

// More pieces than the database can hold records is known once the pieces are walked: the
// one message, before any picture is decoded (each of these would be damaged) and with the
// earlier output left as it was. One piece fewer starts converting.
TEST(ConvertImages, TooManyPiecesAreRefusedBeforeTheFirstPicture) {
    // The smallest thing the walk takes for a piece: a header chunk of 25 bytes and an end chunk
    // of 12, without image data. At 37 bytes even 70000 of them stay below 3 MB.
    std::vector<uint8_t> piece = ihdr_chunk(1, 1, PngColour::rgb);
    append(piece, png_chunk("IEND", {}));
    const std::vector<uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    // The first count above the limit and one well above it. A count kept in 16 bits would wrap to
    // 0 and 4464 here and wrongly look acceptable.
    for (const size_t count : {size_t{65536}, size_t{70000}}) {
        std::vector<uint8_t> archive;
        for (size_t i = 0; i < count; ++i) append(archive, piece);
        for (const int32_t threads : {1, 4}) {
            SCOPED_TRACE(testing::Message() << count << " pieces, " << threads << " threads");
            ImageRun run(archive, 16, threads);
            write_file_bytes(run.output_path(), earlier);
            EXPECT_EQ(run.convert(), ConversionOutcome::capacity_exceeded);
            EXPECT_EQ(
                run.reporter.calls(),
                Calls{"message morvick: 画像が65535枚を超えるためqrv_res.pdbを作成できません"});
            EXPECT_EQ(run.output(), earlier);
            // The archive and the earlier output, nothing else: a refused conversion leaves no
            // temporary file behind.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(run.folder.path()),
                                    std::filesystem::directory_iterator()),
                      2);
        }
    }
    std::vector<uint8_t> archive;
    for (size_t i = 0; i < 65535; ++i) append(archive, piece);
    ImageRun run(archive, 16, 4);
    // Stopping after the first status is enough to show that 65535 pieces are accepted, without
    // converting the rest.
    run.cancel_at_status = "000";
    EXPECT_EQ(run.convert(), ConversionOutcome::cancelled);
    EXPECT_EQ(run.reporter.calls().front(), "progress 0");
}

TEST(ConvertImages, MissingArchiveAndUnwritableOutputAreReported) {
    ImageRun missing({}, 0, 1);
    // The constructor writes an archive file in any case, so it is removed again to get a folder
    // without one.
    std::filesystem::remove(missing.folder.file("res.mip"));
    EXPECT_EQ(missing.convert(), ConversionOutcome::archive_not_opened);
    EXPECT_EQ(missing.reporter.calls(), Calls{"message morvick: res.mipが開けませんでした"});

    ImageRun unwritable(archive_of({png_stream(noise_picture(8, 8, PngColour::rgb, 1))}), 0, 1);
    // The folder does not exist and is not created for the caller, so the failure shows up at the
    // very end: the picture is converted and the bar filled before the message comes.
    unwritable.settings.output_folder = unwritable.folder.file("no such folder");
    EXPECT_EQ(unwritable.convert(), ConversionOutcome::output_not_written);
    EXPECT_EQ(unwritable.reporter.calls(),
              (Calls{"progress 0", "status 000", "progress 1000", "status output PDB",
                     "message morvick: qrv_res.pdbの作成に失敗しました"}));
}

}  // namespace
}  // namespace morvick
