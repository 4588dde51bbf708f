// Image archives made to hurt: pieces longer than the piece buffer or than anything a picture
// needs, chunks claiming gigabytes, decompression bombs, huge sparse files. Each conversion
// must end normally with its damaged-picture messages, in bounded memory: the ceiling suite
// runs every case in a child limited to 256 MiB of address space, on the default number of
// picture threads.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "image/codec/decompress_image.h"
#include "image/convert_images.h"
#include "image/piece_starts.h"
#include "support/sample_game/sample_images.h"
#include "support/testing/database_records.h"
#include "support/testing/recording_reporter.h"
#include "support/testing/sanitizer_build.h"
#include "support/testing/temp_folder.h"
#include "tests/image/image_fixtures.h"

namespace morvick {
namespace {

using Calls = std::vector<std::string>;

// One piece of an archive: its bytes, then zeros up to its length. Pieces may share bytes.
struct Piece {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    uint64_t length = 0;
};

Piece piece_of(std::vector<uint8_t> bytes, uint64_t length = 0) {
    const uint64_t stored = bytes.size();
    return {std::make_shared<const std::vector<uint8_t>>(std::move(bytes)),
            std::max(length, stored)};
}

// Writes the pieces one after the other. Blocks of zeros are left as holes, so that an
// archive of gigabytes costs the disk only its few written blocks.
bool write_sparse_archive(const std::string& path, const std::vector<Piece>& pieces) {
    constexpr size_t kBlock = 65536;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    uint64_t at = 0;
    for (const Piece& piece : pieces) {
        const std::vector<uint8_t>& bytes = *piece.bytes;
        for (size_t from = 0; ok && from < bytes.size(); from += kBlock) {
            const size_t n = std::min(kBlock, bytes.size() - from);
            const auto first = bytes.begin() + static_cast<ptrdiff_t>(from);
            if (std::all_of(first, first + static_cast<ptrdiff_t>(n),
                            [](uint8_t b) { return b == 0; }))
                continue;
            ok = ::pwrite(fd, bytes.data() + from, n, static_cast<off_t>(at + from)) ==
                 static_cast<ssize_t>(n);
        }
        at += piece.length;
    }
    ok = ok && ::ftruncate(fd, static_cast<off_t>(at)) == 0;
    return ::close(fd) == 0 && ok;
}

// Makes and writes the archive in a child process of its own, so that the test process keeps
// none of its bytes: a child forked from it later starts lean. Returns the piece count, or 0
// when the archive could not be written.
size_t write_archive_from_child(const std::string& path,
                                const std::function<std::vector<Piece>()>& make_pieces) {
    int channel[2];
    if (::pipe(channel) != 0) return 0;
    const pid_t child = ::fork();
    if (child < 0) return 0;
    if (child == 0) {
        ::close(channel[0]);
        const std::vector<Piece> pieces = make_pieces();
        const uint64_t count = write_sparse_archive(path, pieces) ? pieces.size() : 0;
        const bool sent = ::write(channel[1], &count, sizeof count) == sizeof count;
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    uint64_t count = 0;
    if (::read(channel[0], &count, sizeof count) != sizeof count) count = 0;
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? static_cast<size_t>(count) : 0;
}

// The image conversion as the front ends run it, over the res.mip of the folder, into it.
ConversionOutcome convert_images_in(const TempFolder& folder, JobReporter& reporter,
                                    int32_t threads) {
    JobSettings settings;
    settings.game_folder = folder.path() + "/";
    settings.output_folder = folder.path();
    settings.output_mode = output_mode_of_value(16);
    settings.threads = threads;
    const std::atomic<int32_t> no_stop{0};
    return convert_images({settings, reporter, no_stop}, 1000, 0);
}

// What a conversion showed and wrote.
struct RunSummary {
    ConversionOutcome result = ConversionOutcome::cancelled;
    Calls messages;
    size_t records = 0;
    size_t readable_records = 0;   // records that decode to a picture
    int64_t peak_growth_kib = -1;  // resident memory the conversion added at most; -1 unknown
};

RunSummary convert_and_summarise(const TempFolder& folder, int32_t threads) {
    RecordingReporter reporter;
    RunSummary summary;
    summary.result = convert_images_in(folder, reporter, threads);
    for (const std::string& call : reporter.calls())
        if (call.rfind("message ", 0) == 0) summary.messages.push_back(call);
    for (const std::vector<uint8_t>& record :
         database_records(read_file_bytes(folder.file("qrv_res.pdb"))).records) {
        ++summary.records;
        if (decompress_image(record).ok()) ++summary.readable_records;
    }
    return summary;
}

std::string damaged(size_t piece) {
    char text[96];
    std::snprintf(text, sizeof text, "message morvick: res.mipの%03zu番の画像が壊れています",
                  piece);
    return text;
}

// A picture stream padded to exactly the given piece length (the signature is not stored).
std::vector<uint8_t> padded_to_piece_length(std::vector<uint8_t> stream, uint64_t length) {
    EXPECT_TRUE(pad_png_to(stream, static_cast<size_t>(length) + 8));
    return stream;
}

TEST(HostileArchives, LongPiecesAreReadOnUpToTheCapAndLongerOnesAreDamaged) {
    const PngPicture picture = noise_picture(300, 200, PngColour::rgb, 31);
    const std::vector<uint8_t> plain = png_stream(picture);
    // Image data that starts before the end of the first stream buffer and runs past it.
    const std::vector<uint8_t> across =
        padded_to_piece_length(plain, kPieceBufferSize + plain.size() - 100000);
    const std::vector<uint8_t> at_cap = padded_to_piece_length(plain, kMaxPieceLength);
    const std::vector<uint8_t> past_cap = padded_to_piece_length(plain, kMaxPieceLength + 1);
    TempFolder folder;
    ASSERT_TRUE(write_sparse_archive(
        folder.file("res.mip"),
        {piece_of(png_as_piece(plain, false)), piece_of(png_as_piece(across, true)),
         piece_of(png_as_piece(at_cap, false)), piece_of(png_as_piece(past_cap, true)),
         piece_of(png_as_piece(png_stream(noise_picture(801, 2, PngColour::rgb, 1)), false))}));
    for (const int32_t threads : {1, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        RecordingReporter reporter;
        ASSERT_EQ(convert_images_in(folder, reporter, threads), ConversionOutcome::written);
        Calls messages;
        for (const std::string& call : reporter.calls())
            if (call.rfind("message ", 0) == 0) messages.push_back(call);
        EXPECT_EQ(messages, Calls{damaged(3)});
        const std::vector<std::vector<uint8_t>> records =
            database_records(read_file_bytes(folder.file("qrv_res.pdb"))).records;
        ASSERT_EQ(records.size(), 5u);
        EXPECT_EQ(records[1], records[0]);
        EXPECT_EQ(records[2], records[0]);
        // Past the cap: the stand-in of a picture that is not read, as for one too large.
        EXPECT_EQ(records[3], records[4]);
    }
}

// An IHDR chunk then a chunk header claiming the length, with a few bytes of text behind it.
std::vector<uint8_t> claiming_piece(const char* type, uint32_t length) {
    std::vector<uint8_t> piece = ihdr_chunk(40, 30, PngColour::rgb);
    append(piece, be32_bytes(length));
    append(piece, std::vector<uint8_t>(type, type + 4));
    append(piece, {'k', 'e', 'y', 0, 'v', 'a', 'l', 'u', 'e'});
    return piece;
}

std::vector<uint8_t> inflating_far_past_the_picture() {
    std::vector<uint8_t> raw(32u * 1024u * 1024u, 0);
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(size);
    compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
    packed.resize(size);
    std::vector<uint8_t> piece = ihdr_chunk(800, 600, PngColour::rgb_alpha);
    append(piece, png_chunk("IDAT", packed));
    append(piece, png_chunk("IEND", {}));
    return piece;
}

std::vector<uint8_t> huge_header() {
    std::vector<uint8_t> piece = ihdr_chunk(100000, 100000, PngColour::rgb);
    append(piece, png_chunk("IDAT", std::vector<uint8_t>{0x78, 0x9C, 0x03, 0x00}));
    append(piece, png_chunk("IEND", {}));
    return piece;
}

// 800 x 600 indices into a palette of two entries, most of them 255. Made by hand, since the
// encoder refuses such a picture.
std::vector<uint8_t> indices_past_the_palette() {
    std::vector<uint8_t> rows;
    for (int r = 0; r < 600; ++r) {
        rows.push_back(0);  // no filter
        for (int c = 0; c < 800; ++c) rows.push_back(c % 7 == 0 ? 1 : 255);
    }
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::vector<uint8_t> packed(size);
    compress2(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size()), 6);
    packed.resize(size);
    std::vector<uint8_t> piece = ihdr_chunk(800, 600, PngColour::palette);
    append(piece, png_chunk("PLTE", std::vector<uint8_t>{10, 20, 30, 40, 50, 60}));
    append(piece, png_chunk("IDAT", packed));
    append(piece, png_chunk("IEND", {}));
    return png_as_piece(piece, true);
}

std::vector<Piece> pieces_just_under_the_cap(int count) {
    const std::vector<uint8_t> stream = padded_to_piece_length(
        png_stream(noise_picture(60, 40, PngColour::rgb_alpha, 4)), kMaxPieceLength - 1);
    const Piece plain = piece_of(png_as_piece(stream, false));
    const Piece complemented = piece_of(png_as_piece(stream, true));
    std::vector<Piece> pieces;
    for (int i = 0; i < count; ++i) pieces.push_back(i % 2 == 0 ? plain : complemented);
    return pieces;
}

struct CeilingCase {
    std::string name;  // the test's name
    std::function<std::vector<Piece>()> make_pieces;
    Calls messages;
    size_t records = 0;  // 0: one per piece
};

Piece small_picture() {
    return piece_of(png_as_piece(png_stream(noise_picture(40, 30, PngColour::rgb, 3)), false));
}

std::vector<CeilingCase> ceiling_cases() {
    std::vector<CeilingCase> cases;
    cases.push_back({"SampleArchive",
                     [] {
                         const SampleArchive sample =
                             make_sample_archive(small_image_options(), 11);
                         EXPECT_TRUE(sample.ok) << sample.error;
                         return std::vector<Piece>{piece_of(sample.bytes)};
                     },
                     {},
                     static_cast<size_t>(small_image_options().piece_count)});
    // Four pieces at once, as many picture threads would take them.
    for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT"}) {
        cases.push_back({std::string(type) + "Of0x7FFFFFF0",
                         [type] {
                             const Piece bomb = piece_of(claiming_piece(type, 0x7FFFFFF0));
                             return std::vector<Piece>{bomb, bomb, bomb, bomb, small_picture()};
                         },
                         {damaged(0), damaged(1), damaged(2), damaged(3)}});
    }
    for (const uint32_t length : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        char name[40];
        std::snprintf(name, sizeof name, "ChunkLengthsOf0x%08X", length);
        cases.push_back({name,
                         [length] {
                             return std::vector<Piece>{
                                 small_picture(), piece_of(claiming_piece("tEXt", length)),
                                 piece_of(claiming_piece("IDAT", length)), small_picture()};
                         },
                         {damaged(1), damaged(2)}});
    }
    // One picture header, then zeros past 2 GiB: a piece far past the cap, never read.
    cases.push_back({"SparseArchivePast2GiB",
                     [] {
                         return std::vector<Piece>{small_picture(),
                                                   piece_of(ihdr_chunk(800, 600, PngColour::rgb),
                                                            (uint64_t{2} << 30) + 65536)};
                     },
                     {damaged(1)}});
    // Pieces just under the cap on every thread at once: each is read a buffer at a time.
    cases.push_back({"PiecesJustUnderTheCap", [] { return pieces_just_under_the_cap(24); }, {}});
    cases.push_back({"DecompressionBombWithin800x600",
                     [] {
                         return std::vector<Piece>{small_picture(),
                                                   piece_of(inflating_far_past_the_picture()),
                                                   small_picture()};
                     },
                     {}});
    cases.push_back(
        {"HeaderOf100000x100000",
         [] {
             return std::vector<Piece>{small_picture(), piece_of(huge_header()), small_picture()};
         },
         {}});
    cases.push_back(
        {"PaletteIndicesPastThePalette",
         [] {
             return std::vector<Piece>{piece_of(indices_past_the_palette()), small_picture()};
         },
         {}});
    return cases;
}

constexpr rlim_t kAddressSpaceCeiling = rlim_t{256} << 20;

void write_all(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put <= 0) return;
        done += static_cast<size_t>(put);
    }
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
int64_t status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
    return -1;
}

// Starts the count of the peak resident memory afresh; false where the system cannot.
bool reset_peak_memory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// How the child converts: under a ceiling of address space (0: none) and on a number of
// picture threads (0: one per core).
struct ChildRun {
    rlim_t address_space = 0;
    int32_t threads = 0;
};

// The child's side: converts, then sends back what it saw, one line each.
[[noreturn]] void convert_as_child(const TempFolder& folder, const ChildRun& run, int channel) {
    if (run.address_space != 0) {
        const rlimit limit{run.address_space, run.address_space};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
    }
    const bool measured = reset_peak_memory();
    const int64_t before = status_kib("VmRSS");
    RunSummary seen = convert_and_summarise(folder, run.threads);
    if (measured && before >= 0) seen.peak_growth_kib = status_kib("VmHWM") - before;
    std::ostringstream out;
    out << static_cast<int>(seen.result) << '\n'
        << seen.records << '\n'
        << seen.readable_records << '\n'
        << seen.peak_growth_kib << '\n';
    for (const std::string& message : seen.messages) out << message << '\n';
    write_all(channel, out.str());
    ::_exit(0);
}

// Converts in a child process. False when the child did not end normally.
bool convert_in_child(const TempFolder& folder, const ChildRun& run, RunSummary& summary) {
    int channel[2];
    if (::pipe(channel) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::close(channel[0]);
        convert_as_child(folder, run, channel[1]);
    }
    ::close(channel[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the child ended with status " << status
                      << (WIFSIGNALED(status) ? " (a signal)" : "");
        return false;
    }
    std::istringstream in(text);
    int result = -1;
    in >> result >> summary.records >> summary.readable_records >> summary.peak_growth_kib;
    summary.result = static_cast<ConversionOutcome>(result);
    in.ignore();
    for (std::string line; std::getline(in, line);) summary.messages.push_back(line);
    return true;
}

TEST(HostileArchives, LongPiecesCostNoMoreMemoryThanShortOnes) {
    // Each picture thread holds its picture buffers and one stream window, about 2.5 MiB in
    // all, whatever the length of its piece: four threads on pieces of 16 MiB stay far below
    // the 64 MiB that reading them whole would take.
    TempFolder folder;
    ASSERT_EQ(write_archive_from_child(folder.file("res.mip"),
                                       [] { return pieces_just_under_the_cap(12); }),
              12u);
    RunSummary summary;
    ASSERT_TRUE(convert_in_child(folder, ChildRun{0, 4}, summary));
    EXPECT_EQ(summary.messages, Calls{});
    EXPECT_EQ(summary.readable_records, 12u);
    if (summary.peak_growth_kib < 0) GTEST_SKIP() << "peak memory cannot be measured here";
#ifdef MORVICK_UNDER_SANITIZER
    GTEST_SKIP() << "sanitizer runtimes add their own memory to every allocation";
#endif
    EXPECT_LT(summary.peak_growth_kib, 40 * 1024);
}

// A picture, 128 MiB of nothing, and a picture: the bytes the walk reads through the file
// access, counted, are no more on 16 threads than on one. The hole is long enough for 16
// stretches of their least length twice over, so a search that ran past its stretch's end would
// read the rest of the hole again on every thread. Where the file system tells holes apart, the
// hole is not read at all; where it does not (no hole finder), it is read once, whatever the
// threads.
TEST(HostileArchives, AnEmptyStretchIsReadOnceWhateverTheThreads) {
    TempFolder folder;
    const std::string path = folder.file("res.mip");
    const uint64_t hole = 32 * kMinWalkStretch;
    ASSERT_EQ(write_archive_from_child(path,
                                       [hole] {
                                           Piece first = small_picture();
                                           first.length = hole;
                                           return std::vector<Piece>{first, small_picture()};
                                       }),
              2u);
    std::optional<InputFile> file = open_for_read(path);
    ASSERT_TRUE(file);
    const uint64_t size = file_size(*file);
    std::atomic<uint64_t> bytes_read{0};
    const ArchiveReader read = [&](uint64_t offset, size_t length, uint8_t* buffer) {
        const size_t got = read_at(*file, offset, length, buffer);
        bytes_read += got;
        return got;
    };
    const DataFinder holes = [&file](uint64_t offset) { return next_data_at(*file, offset); };
    const bool holes_told = next_data_at(*file, 65536) > 65536;
    for (const bool with_holes : {true, false}) {
        SCOPED_TRACE(with_holes ? "holes passed over" : "holes read");
        uint64_t read_by_one = 0;
        for (const int threads : {1, 16}) {
            bytes_read = 0;
            const PieceStarts found = walk_piece_starts(read, size, threads, kMinWalkStretch,
                                                        with_holes ? holes : DataFinder{});
            ASSERT_TRUE(found.ok());
            EXPECT_EQ(found.starts, (std::vector<uint64_t>{0, hole})) << threads << " threads";
            if (threads == 1) read_by_one = bytes_read;
            // A piece header may start in the last 7 bytes of a stretch: its end is read by
            // that stretch's search and by the next one's.
            const uint64_t boundaries = with_holes ? 0 : static_cast<uint64_t>(threads - 1) * 7;
            EXPECT_LE(bytes_read.load(), read_by_one + boundaries) << threads << " threads";
            if (with_holes && holes_told) {
                EXPECT_LT(bytes_read.load(), uint64_t{1} << 20);
            }
            if (!with_holes) {
                EXPECT_GE(bytes_read.load(), hole - 65536);
            }
        }
    }
}

TEST(HostileArchives, AFifoInPlaceOfTheArchiveIsAnArchiveThatDoesNotOpen) {
    TempFolder folder;
    ASSERT_EQ(::mkfifo(folder.file("res.mip").c_str(), 0600), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(5);  // an open that waits for a writer ends here
        RecordingReporter reporter;
        const bool refused =
            convert_images_in(folder, reporter, 1) == ConversionOutcome::archive_not_opened &&
            reporter.calls() == Calls{"message morvick: res.mipが開けませんでした"};
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the conversion waited on the FIFO";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

class MemoryCeiling : public testing::TestWithParam<size_t> {};

TEST_P(MemoryCeiling, ConversionEndsNormallyWithin256MiBOfAddressSpace) {
#ifdef MORVICK_UNDER_SANITIZER
    GTEST_SKIP() << "sanitizer runtimes reserve more address space than the ceiling";
#endif
    const CeilingCase c = ceiling_cases().at(GetParam());
    TempFolder folder;
    const size_t pieces = write_archive_from_child(folder.file("res.mip"), c.make_pieces);
    ASSERT_GT(pieces, 0u);
    const size_t records = c.records != 0 ? c.records : pieces;
    RunSummary summary;
    ASSERT_TRUE(convert_in_child(folder, ChildRun{kAddressSpaceCeiling, 0}, summary));
    EXPECT_EQ(summary.result, ConversionOutcome::written);
    EXPECT_EQ(summary.messages, c.messages);
    EXPECT_EQ(summary.records, records);
    EXPECT_EQ(summary.readable_records, records);
}

INSTANTIATE_TEST_SUITE_P(HostileArchives, MemoryCeiling,
                         testing::Range(size_t{0}, ceiling_cases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return ceiling_cases().at(info.param).name;
                         });

}  // namespace
}  // namespace morvick
