// The image database read back: every record decodes to the very picture the conversion
// reduced, in every mode, and the preview files show it.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "image/codec/compress_image.h"
#include "image/convert_images.h"
#include "image/decode_png.h"
#include "image/process_picture.h"
#include "inspect/database_report.h"
#include "inspect/image_preview.h"
#include "inspect/pdb_reader.h"
#include "inspect/write_gate.h"
#include "support/sample_game/sample_images.h"
#include "support/testing/one_processor.h"
#include "support/testing/temp_folder.h"
#include "support/testing/test_run.h"

namespace morvick {
namespace {

// What the pipeline hands the record coder for one piece.
struct ReducedPicture {
    // Width counts storage units, not pixels. In modes where mode & 0x70 is 0 a unit holds two
    // pixels, so 40 units stand for 80 pixels.
    int32_t width = 0;  // units
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    // Taken from the colour kind of the decoded PNG, before any reduction, so it can serve as the
    // known answer for the alpha rule.
    bool had_alpha = false;
};

// Builds the expected picture straight from the archive's bytes, without going through the
// database. The checks inside are EXPECT and not ASSERT, because ASSERT returns without a value
// and so compiles only in functions returning void.
ReducedPicture reduce_piece(const SampleArchive& archive, size_t i, uint8_t mode) {
    const SamplePiece& piece = archive.pieces[i];
    // The piece is put behind the eight bytes of the PNG signature, so its own first byte lands at
    // index 8.
    std::vector<uint8_t> stream = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    stream.insert(stream.end(), archive.bytes.begin() + static_cast<ptrdiff_t>(piece.start),
                  archive.bytes.begin() + static_cast<ptrdiff_t>(piece.start + piece.length));
    // A PNG's first chunk opens with a big-endian length of 13, whose top byte is 0. An 0xFF here
    // is that 0 inverted, so the whole piece is flipped back; the signature in front of it was
    // added plain and must stay as it is.
    if (stream[8] == 0xFF) {
        for (size_t n = 8; n < stream.size(); ++n) stream[n] = static_cast<uint8_t>(~stream[n]);
    }
    PictureBuffers buffers;
    DecodedImage image = buffers.image_for(stream.data(), stream.size());
    EXPECT_EQ(decode_png(image), DecodeStatus::decoded) << "piece " << i;
    const ReducedImage processed = process_picture(image, OutputMode::of_byte(mode));
    ReducedPicture reduced;
    reduced.width = processed.width;
    reduced.height = processed.height;
    reduced.had_alpha = image.kind != ColourKind::rgb;
    // Units a row times rows times bytes a unit: 10 by 4 units of two bytes give 80 bytes. Leaving
    // out the unit size would compare only half of a picture with two-byte units.
    const size_t bytes = static_cast<size_t>(processed.width) *
                         static_cast<size_t>(processed.height) *
                         static_cast<size_t>(type3_unit_size(OutputMode::of_byte(mode)));
    // Copied into a vector of its own, so the result does not depend on the local decode buffers,
    // which end with this function.
    reduced.pixels.assign(processed.pixels, processed.pixels + bytes);
    return reduced;
}

// The small sample archive converted in one mode, and its database read back.
struct ConvertedArchive {
    // Declared first and so destroyed last: the run and the read database are gone before the
    // folder is.
    TempFolder folder;
    TestRun run;
    PdbRead read;

    // The order matters: the archive must be on disk and the settings filled in before the
    // conversion starts, and the database can be read only after it. A constructor cannot use
    // ASSERT, so a failed conversion is only recorded here, and each test checks read.ok() itself
    // before it uses the records.
    ConvertedArchive(const SampleArchive& archive, int32_t mode) {
        write_file_bytes(folder.file("res.mip"), archive.bytes);
        run.settings.game_folder = folder.path() + "/";
        run.settings.output_folder = folder.path();
        run.settings.output_mode = output_mode_of_value(mode);
        run.settings.threads = 2;
        EXPECT_EQ(convert_images(run.context(), 1000, 0), ConversionOutcome::written);
        read = read_pdb_file(folder.file("qrv_res.pdb"));
    }
};

class ImageRoundTrip : public ::testing::Test {
  protected:
    // Runs once for the whole suite, so the tests share one archive. They must only read it, or
    // the result of one would depend on those run before it.
    static void SetUpTestSuite() {
        archive_ = new SampleArchive(make_sample_archive(small_image_options(), 5));
    }
    static void TearDownTestSuite() {
        delete archive_;
        archive_ = nullptr;
    }
    static SampleArchive* archive_;
};
SampleArchive* ImageRoundTrip::archive_ = nullptr;

TEST_F(ImageRoundTrip, EveryRecordDecodesToTheReducedPictureInEveryMode) {
    ASSERT_TRUE(archive_->ok) << archive_->error;
    const size_t count = archive_->pieces.size();
    for (const OutputMode accepted : kAcceptedModes) {
        const int32_t mode = accepted.byte();
        SCOPED_TRACE("mode " + std::to_string(mode));
        ConvertedArchive converted(*archive_, mode);
        ASSERT_TRUE(converted.read.ok()) << converted.read.problem;
        const PdbFile& database = converted.read.file;
        // Record i is compared with piece i below, so the counts must agree before either is
        // indexed.
        ASSERT_EQ(database.records.size(), count);
        const InspectReport report = inspect_database(database, "qrv_res.pdb");
        EXPECT_EQ(report.kind, DatabaseKind::images);
        EXPECT_TRUE(report.problems.empty());
        for (size_t i = 0; i < count; ++i) {
            const ReducedPicture expected = reduce_piece(*archive_, i, static_cast<uint8_t>(mode));
            const DecompressedRecord decoded = decompress_image(database.record_data(i));
            ASSERT_TRUE(decoded.ok()) << "record " << i;
            // The record's mode byte is the requested one plus 3: a conversion in mode 16 reads
            // back as 19.
            EXPECT_EQ(decoded.output_mode.byte(), mode + 3) << "record " << i;
            EXPECT_EQ(decoded.width, expected.width) << "record " << i;
            EXPECT_EQ(decoded.height, expected.height) << "record " << i;
            // Compared as one bool, so a mismatch names the record without printing both pixel
            // vectors.
            EXPECT_TRUE(decoded.pixels == expected.pixels) << "record " << i;
            const ImageRecordInfo& info = report.images[i];
            EXPECT_EQ(info.pixel_width, (mode & 0x70) == 0 ? 2 * expected.width : expected.width);
            EXPECT_EQ(info.height, expected.height);
        }
    }
}

// On the sample's pictures the automatic rule tells those that had an alpha plane from
// those that had none.
TEST_F(ImageRoundTrip, TheAlphaRuleFindsThePicturesThatHadAlpha) {
    for (const OutputMode accepted : kAcceptedModes) {
        const int32_t mode = accepted.byte();
        SCOPED_TRACE("mode " + std::to_string(mode));
        ConvertedArchive converted(*archive_, mode);
        ASSERT_TRUE(converted.read.ok());
        size_t with_alpha = 0;
        for (size_t i = 0; i < archive_->pieces.size(); ++i) {
            const ReducedPicture expected = reduce_piece(*archive_, i, static_cast<uint8_t>(mode));
            const DecompressedRecord decoded = decompress_image(converted.read.file.record_data(i));
            // Adds 1 for a picture that had alpha and 0 for one that had none.
            with_alpha += expected.had_alpha;
            EXPECT_EQ(record_looks_transparent(decoded), expected.had_alpha) << "record " << i;
        }
        // Without a single picture with alpha, a rule that always answered false would pass the
        // loop above.
        EXPECT_GT(with_alpha, 0u);
    }
}

TEST_F(ImageRoundTrip, PreviewFilesShowEveryRecord) {
    for (int32_t mode : {16, 32}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        ConvertedArchive converted(*archive_, mode);
        ASSERT_TRUE(converted.read.ok());
        const PdbFile& database = converted.read.file;
        // A folder apart from the converted one, so the entry count below sees nothing but the
        // preview's files.
        TempFolder out;
        PreviewOptions options;
        options.folder = out.file("preview");
        options.threads = 3;
        std::vector<size_t> progress;
        // The vector has no lock, so with three threads this relies on the calls coming one at a
        // time. The check below also wants the counts in order: 1, 2, 3 and on to the last record.
        options.progress = [&progress](size_t done, size_t) { progress.push_back(done); };
        const PreviewResult result = preview_images(database, options);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.written, database.records.size());
        ASSERT_EQ(progress.size(), database.records.size());
        for (size_t n = 0; n < progress.size(); ++n) EXPECT_EQ(progress[n], n + 1);
        // One file per record, and index.png, the contact sheet.
        EXPECT_EQ(count_entries(options.folder), database.records.size() + 1);
        for (size_t i = 0; i < database.records.size(); ++i) {
            const RgbaPicture shown =
                render_record(decompress_image(database.record_data(i)), AlphaChoice::automatic);
            const std::vector<uint8_t> stream =
                read_file_bytes(options.folder + "/" + preview_file_name(i));
            PictureBuffers buffers;
            DecodedImage image = buffers.image_for(stream.data(), stream.size());
            ASSERT_EQ(decode_png(image), DecodeStatus::decoded) << "file " << i;
            ASSERT_EQ(image.width, shown.width);
            ASSERT_EQ(image.height, shown.height);
            EXPECT_EQ(image.kind == ColourKind::rgb_alpha, shown.transparent);
            bool same = true;
            // The decoder keeps colour and alpha in separate planes, the rendered picture keeps
            // them together: pixel 5 has its colour at byte 15 in the one and byte 20 in the
            // other, and its alpha at 5 and 23.
            for (size_t n = 0; n < static_cast<size_t>(shown.width) * shown.height; ++n) {
                same = same && std::memcmp(image.pixels + 3 * n, shown.rgba.data() + 4 * n, 3) == 0;
                if (shown.transparent) same = same && image.alpha[n] == shown.rgba[4 * n + 3];
            }
            EXPECT_TRUE(same) << "file " << i;
        }
    }
}

// A setting from 1 to 16 as it stands, at most one thread per record; the default the
// conversion's, the processors this process may use, not the machine's. The affinity mask is
// the calling thread's: a thread of its own narrows it to one processor.
TEST(PreviewThreads, FollowTheConversionsRule) {
    EXPECT_EQ(preview_threads(5, 100), 5);
    EXPECT_EQ(preview_threads(16, 100), 16);
    EXPECT_EQ(preview_threads(5, 3), 3);
    // No records and no setting still give one thread, never zero.
    EXPECT_EQ(preview_threads(0, 0), 1);
#ifndef _WIN32
    EXPECT_EQ(on_one_processor([] { return preview_threads(0, 100); }), 1);
#endif
}

// A stop while the contact sheet is being written comes after the preview's last file was
// begun: the sheet is finished and the stop no longer stops the run. A stop before it keeps
// the sheet from being drawn at all, and stops the run.
TEST_F(ImageRoundTrip, AStopDuringTheContactSheetNoLongerStopsTheRun) {
    ConvertedArchive converted(*archive_, 16);
    ASSERT_TRUE(converted.read.ok());
    for (const bool during_the_sheet : {true, false}) {
        SCOPED_TRACE(during_the_sheet ? "during the sheet" : "before the sheet");
        TempFolder out;
        // Each pass ends with its gate closed, so the next one needs a new gate.
        WriteGate gate;
        // Empty until close() has returned, which tells a stop that never happened from one that
        // answered false.
        std::optional<bool> stop_stops;
        std::thread stopper;
        PreviewOptions options;
        options.folder = out.file("preview");
        options.threads = 2;
        options.gate = &gate;
        const size_t count = converted.read.file.records.size();
        // The last record's progress call is the latest moment before the sheet, so every record's
        // file is counted at the end and only the sheet is missing.
        options.progress = [&](size_t done, size_t) {
            if (!during_the_sheet && done == count) stop_stops = gate.close();
        };
        // Closing waits for the file under way, and this callback runs within that file's writing,
        // so closing from here directly would wait for itself. A second thread closes instead, and
        // the loop holds the sheet back until the gate reports closed.
        options.sheet_begun = [&] {
            // The stop comes while the sheet's file is under way: it waits for it.
            stopper = std::thread([&] { stop_stops = gate.close(); });
            while (!gate.closed()) std::this_thread::yield();
        };
        const PreviewResult result = preview_images(converted.read.file, options);
        // The join must come before stop_stops is read, since the other thread writes it. In the
        // pass without that thread there is nothing to join.
        if (stopper.joinable()) stopper.join();
        ASSERT_TRUE(stop_stops.has_value());
        EXPECT_EQ(*stop_stops, !during_the_sheet);
        EXPECT_EQ(result.sheet_written, during_the_sheet);
        const std::vector<uint8_t> sheet = read_file_bytes(options.folder + "/index.png");
        if (during_the_sheet) {
            // A whole PNG file: its signature, and its last chunk.
            ASSERT_GT(sheet.size(), 20u);
            EXPECT_EQ(sheet[1], 'P');
            // The last chunk ends with its four-byte type and a four-byte checksum, so the type
            // lies between 8 and 4 bytes from the end. The size check above keeps these positions
            // inside the vector.
            EXPECT_EQ(std::string(sheet.end() - 8, sheet.end() - 4), "IEND");
        } else {
            EXPECT_TRUE(sheet.empty());
        }
        EXPECT_EQ(count_entries(options.folder), count + (during_the_sheet ? 1 : 0));
    }
}

}  // namespace
}  // namespace morvick
