// Speed and memory of the image conversion, on the sample game and on a sample whose pictures
// differ widely in cost (full-screen noise among many small flat pictures):
//
//   - one thread against the decode floor, the time plain libpng takes to decode every piece
//     of the same archive from memory on one thread, in each mode, and against the inflate
//     floor, the time libdeflate takes to inflate the same pieces' image data alone;
//   - the wall time at 1, 2, 4, 8 and all usable processors, split into its serial parts and
//     its parallel part (the conversion's own time, with the child process's whole life
//     beside it);
//   - the default thread count with half the processors kept busy by other processes;
//   - what the command line adds to the job's own time.
//
// Each measurement runs in a child process of its own, so that times and peak memory do not
// mix, and is taken --repeat times, keeping the fastest run.
//
//   morvick-bench-images [DIR] [--seed N] [--repeat N] [--modes 0,16,...]
//
// DIR holds (or receives) the two sample archives, DIR/game/res.mip and DIR/mixed/res.mip;
// without it a temporary folder is used. Exits with 1 when a conversion fails to write its
// database of one record per piece.

#include <libdeflate.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_process.h"
#include "image/codec/compress_image.h"
#include "image/convert_images.h"
#include "image/image_messages.h"
#include "image/piece_starts.h"
#include "job/conversion_context.h"
#include "job/job_settings.h"
#include "pdb/pdb_layout.h"
#include "pdb/pdb_stream.h"
#include "platform/cpu_count.h"
#include "platform/file_access.h"
#include "support/sample_game/sample_images.h"
#include "support/testing/silent_reporter.h"
#include "support/testing/temp_folder.h"

namespace {

using namespace morvick;
using Clock = std::chrono::steady_clock;

constexpr double kCpuTarget = 0.45;      // CPU with one thread <= 0.45 x floor
constexpr double kInflateTarget = 3.0;   // CPU with one thread <= 3 x the inflate floor
constexpr double kWallTarget = 1.5;      // wall with all cores <= 1.5 x (CPU on 1 thread / cores)
constexpr double kPeakTargetMiB = 96.0;  // peak resident memory of a conversion
constexpr double kCliTargetMs = 10.0;    // morvick-cli wall minus the job's own time
constexpr int kScalingMode = 144;        // the mode of the scaling table: the costliest per picture
constexpr int kCliRepeat = 15;           // short runs: more of them, to see past the noise

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

PieceStarts walk_archive(const std::string& path) {
    PieceStarts pieces;
    if (std::optional<InputFile> file = open_for_read(path)) pieces = find_piece_starts(*file);
    return pieces;
}

// ---------------------------------------------------------------------------------------------
// The decode floor: every piece, already restored to a PNG stream in memory, decoded by libpng
// into preallocated rows, as the conversion's decoder does: no transformations, image rows only.

struct MemoryStream {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
};

void read_from_memory(png_structp png, png_bytep out, size_t count) {
    auto* s = static_cast<MemoryStream*>(png_get_io_ptr(png));
    if (count > s->size - s->pos) png_error(png, "read past the stream");
    std::memcpy(out, s->data + s->pos, count);
    s->pos += count;
}

void stop_on_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void ignore_warning(png_structp, png_const_charp) {}

// libpng leaves by a long jump on an error, so this frame holds nothing with a destructor.
bool decode_stream(MemoryStream* stream, uint8_t* pixels, size_t capacity, png_bytep* rows) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, stop_on_error, ignore_warning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, stream, read_from_memory);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
    const size_t row_bytes = png_get_rowbytes(png, info);
    if (height > 600 || row_bytes * height > capacity) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    for (png_uint_32 r = 0; r < height; ++r) rows[r] = pixels + r * row_bytes;
    png_read_image(png, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

struct FloorResult {
    double cpu = 0;
    int32_t decoded = 0;
};

// In the child: prepares every piece as a PNG stream (outside the timing), then times the
// decoding alone.
// Every piece of the archive restored to its PNG stream; false when the archive cannot be read.
bool restore_streams(const std::string& archive_path, const PieceStarts& pieces,
                     std::vector<std::vector<uint8_t>>& streams) {
    std::optional<InputFile> file = open_for_read(archive_path);
    if (!file) return false;
    streams.resize(pieces.starts.size());
    for (size_t i = 0; i < pieces.starts.size(); ++i) {
        const uint64_t start = pieces.starts[i], end = piece_end(pieces, i);
        std::vector<uint8_t>& s = streams[i];
        s.resize(8 + (end - start));
        std::memcpy(s.data(), "\x89PNG\r\n\x1a\n", 8);
        if (read_at(*file, start, end - start, s.data() + 8) != end - start) return false;
        if (s[8] == 0xFF)
            for (size_t b = 8; b < s.size(); ++b) s[b] ^= 0xFF;
    }
    return true;
}

int run_floor(const std::string& archive_path, const PieceStarts& pieces, FloorResult& result) {
    std::vector<std::vector<uint8_t>> streams;
    if (!restore_streams(archive_path, pieces, streams)) return 2;
    constexpr size_t kCapacity = 800 * 600 * 4;
    std::vector<uint8_t> pixels(kCapacity);
    std::vector<png_bytep> rows(600);
    const double cpu_start = process_cpu_seconds();
    for (std::vector<uint8_t>& s : streams) {
        MemoryStream stream{s.data(), s.size(), 0};
        result.decoded += decode_stream(&stream, pixels.data(), kCapacity, rows.data()) ? 1 : 0;
    }
    result.cpu = process_cpu_seconds() - cpu_start;
    return 0;
}

// The inflate floor: the image data of every piece, its IDAT chunks already joined in memory,
// inflated by libdeflate (its Adler-32 checked) and nothing else.

uint32_t be32(const uint8_t* at) {
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

// The joined data of the IDAT chunks of a PNG stream (signature included).
std::vector<uint8_t> image_data_of(const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> data;
    for (size_t at = 8; at + 12 <= stream.size();) {
        const uint32_t length = be32(stream.data() + at);
        if (length > stream.size() - at - 12) break;
        if (std::memcmp(stream.data() + at + 4, "IDAT", 4) == 0)
            data.insert(data.end(), stream.begin() + static_cast<ptrdiff_t>(at + 8),
                        stream.begin() + static_cast<ptrdiff_t>(at + 8 + length));
        at += 12 + length;
    }
    return data;
}

int run_inflate_floor(const std::string& archive_path, const PieceStarts& pieces,
                      FloorResult& result) {
    std::vector<std::vector<uint8_t>> data;
    if (!restore_streams(archive_path, pieces, data)) return 2;
    for (std::vector<uint8_t>& d : data) d = image_data_of(d);
    // Room for any picture of at most 800 x 600, interlaced or not.
    std::vector<uint8_t> out(size_t{4} << 20);
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (inflater == nullptr) return 2;
    const double cpu_start = process_cpu_seconds();
    for (const std::vector<uint8_t>& d : data) {
        size_t produced = 0;
        result.decoded += libdeflate_zlib_decompress(inflater, d.data(), d.size(), out.data(),
                                                     out.size(), &produced) == LIBDEFLATE_SUCCESS
                              ? 1
                              : 0;
    }
    result.cpu = process_cpu_seconds() - cpu_start;
    libdeflate_free_decompressor(inflater);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// One conversion, driven as the worker drives it, with a reporter that shows nothing.

// The record count of a written database, or -1 when there is none.
int32_t database_records(const std::string& path) {
    std::optional<InputFile> file = open_for_read(path);
    if (!file) return -1;
    uint8_t header[kPdbHeaderSize];
    if (read_at(*file, 0, sizeof header, header) != sizeof header) return -1;
    return (header[76] << 8) | header[77];
}

JobSettings settings_for(const std::string& game_folder, const std::string& output_folder, int mode,
                         int threads) {
    JobSettings settings;
    settings.game_folder = game_folder + "/";
    settings.output_folder = output_folder;
    settings.output_mode = output_mode_of_value(mode);
    settings.file_selection = kImagesOnly;
    settings.threads = threads;
    return settings;
}

// The conversion's own wall time, as the child sees it.
struct JobTime {
    double seconds = 0;
};

int run_conversion(const JobSettings& settings, int32_t expected_records, JobTime& time) {
    const std::string output = output_path(settings.output_folder, "qrv_res.pdb");
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
    SilentReporter reporter;
    const std::atomic<int32_t> no_stop{0};
    const ConversionContext context{settings, reporter, no_stop};
    const auto start = Clock::now();
    if (convert_images(context, 1000, 0) != ConversionOutcome::written) return 4;
    time.seconds = since(start);
    return database_records(output) == expected_records ? 0 : 5;
}

// ---------------------------------------------------------------------------------------------
// The same conversion taken apart: the piece loop of convert_images, on the same runner, start
// order, piece work and steps, with a clock on every step.

struct Breakdown {
    double walk = 0;      // opening the archive, the piece walk and the start order (job thread)
    double read = 0;      // reading every piece's bytes on one thread (the picture threads do it)
    double parallel = 0;  // from the loop's start until the first thread finds no piece to start
    double idle = 0;      // time the threads spent between pieces before that, per thread
    double tail = 0;      // waiting for the slowest picture: from then until the last is done
    double commit = 0;    // appending and reporting on the job thread after the last picture
    double job_work = 0;  // all appending and reporting of the job thread, overlapped or not
    double poll = 0;      // of that, the time in the stop polls
    double append = 0;    // and the time appending the records
    double write = 0;     // writing the head and putting the database in place
    double total = 0;     // the whole conversion
    int threads = 0;
};

struct PieceTimes {
    double start = 0, end = 0;
    int thread = -1;
};

// Reads every piece into one buffer, as the picture threads do, to show what reading costs.
double time_reading(const InputFile& archive, const PieceStarts& pieces) {
    std::vector<uint8_t> buffer;
    const auto start = Clock::now();
    for (size_t i = 0; i < pieces.starts.size(); ++i) {
        const size_t length = static_cast<size_t>(piece_end(pieces, i) - pieces.starts[i]);
        buffer.resize(length);
        if (read_at(archive, pieces.starts[i], length, buffer.data()) != length) return -1;
    }
    return since(start);
}

// Where the threads' time went, from the start and end of every piece.
void account_threads(const std::vector<PieceTimes>& times, int threads, double loop_start,
                     Breakdown& b) {
    std::vector<double> last_end(static_cast<size_t>(threads), loop_start);
    std::vector<double> gaps(static_cast<size_t>(threads), 0);
    std::vector<PieceTimes> by_start = times;
    std::sort(by_start.begin(), by_start.end(),
              [](const PieceTimes& a, const PieceTimes& c) { return a.start < c.start; });
    double all_done = loop_start;
    for (const PieceTimes& t : by_start) {
        if (t.thread < 0 || t.thread >= threads) continue;
        const size_t k = static_cast<size_t>(t.thread);
        gaps[k] += t.start - last_end[k];
        last_end[k] = t.end;
        all_done = std::max(all_done, t.end);
    }
    const double first_idle = *std::min_element(last_end.begin(), last_end.end());
    double idle = 0;
    for (double g : gaps) idle += g;
    b.parallel = first_idle - loop_start;
    b.idle = idle / threads;
    b.tail = all_done - first_idle;
}

int run_breakdown(const JobSettings& settings, Breakdown& b) {
    const auto start = Clock::now();
    SilentReporter reporter;
    const std::atomic<int32_t> no_stop{0};
    const ConversionContext context{settings, reporter, no_stop};
    std::optional<InputFile> archive = open_for_read(settings.game_folder + "res.mip");
    if (!archive) return 2;
    const int asked = resolved_threads(settings.threads);
    const PieceStarts pieces = find_piece_starts(*archive, asked);
    if (!pieces.ok()) return 2;
    const size_t count = pieces.starts.size();

    std::vector<PieceTimes> times(count);
    std::atomic<int> next_thread{0};
    const PieceRunner::WorkFactory plain =
        piece_work_factory(*archive, pieces, settings.output_mode);
    const PieceRunner::WorkFactory timed = [&]() -> PieceRunner::Work {
        const int thread = next_thread++;
        PieceRunner::Work work = plain();
        return [&, thread, work](size_t index, PieceOutcome& outcome) {
            times[index].thread = thread;
            times[index].start = since(start);
            work(index, outcome);
            times[index].end = since(start);
        };
    };

    // The identity and the unique IDs cost nothing to write: the taken-apart run leaves them
    // out.
    PdbStream database(output_path(settings.output_folder, "qrv_res.pdb"), PdbIdentity{}, count, 0);
    double loop_start = 0;
    double waiting = 0;
    int failed = 0;
    {
        // The threads start at once: the start order is the walk's last part, the loop begins
        // with them.
        PieceRunner runner = piece_runner(*archive, pieces, asked, timed);
        b.walk = since(start);
        b.threads = runner.threaded() ? std::min<int>(asked, static_cast<int>(count)) : 1;
        loop_start = b.walk;
        const int64_t divisor = static_cast<int64_t>(count) + 1;
        Clock::time_point wait_start;
        runner.run_in_order(
            count,
            [&](size_t i) {
                reporter.set_progress(
                    static_cast<int32_t>(static_cast<int64_t>(i) * 1000 / divisor));
                const auto poll_start = Clock::now();
                if (stop_before_piece(context, runner)) {
                    failed = 6;
                    return false;
                }
                b.poll += since(poll_start);
                reporter.set_status(picture_status_text(i));
                wait_start = Clock::now();
                return true;
            },
            [&](size_t i, const PieceOutcome& outcome) {
                waiting += since(wait_start);
                if (!tell_picture_fault(reporter, i, outcome.fault)) {
                    failed = 7;
                    return false;
                }
                const auto append_start = Clock::now();
                database.append_record(outcome.record);
                b.append += since(append_start);
                return true;
            });
    }
    if (failed != 0) return failed;
    const double loop_end = since(start);
    close_file(*archive);
    b.job_work = loop_end - loop_start - waiting;
    account_threads(times, b.threads, loop_start, b);
    double last_done = loop_start;
    for (const PieceTimes& t : times) last_done = std::max(last_done, t.end);
    b.commit = loop_end - last_done;

    const auto write_start = Clock::now();
    if (database.finish() != PdbWriteResult::written) return 4;
    b.write = since(write_start);
    b.total = since(start);
    if (std::optional<InputFile> again = open_for_read(settings.game_folder + "res.mip"))
        b.read = time_reading(*again, pieces);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Other work on the machine: processes that keep processors busy until they are ended.

class BusyProcessors {
  public:
    explicit BusyProcessors(int count) {
        for (int k = 0; k < count; ++k) {
            std::fflush(stdout);
            const pid_t pid = fork();
            if (pid == 0) {
                volatile uint64_t spin = 0;
                for (;;) spin = spin + 1;
            }
            if (pid > 0) children_.push_back(pid);
        }
    }
    ~BusyProcessors() {
        for (pid_t pid : children_) kill(pid, SIGKILL);
        for (pid_t pid : children_) waitpid(pid, nullptr, 0);
    }
    BusyProcessors(const BusyProcessors&) = delete;
    BusyProcessors& operator=(const BusyProcessors&) = delete;

  private:
    std::vector<pid_t> children_;
};

// ---------------------------------------------------------------------------------------------
// The command line around the job.

std::string program_folder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

// Runs morvick-cli with its output thrown away; the child's exit code.
int run_cli(const std::string& cli, const JobSettings& settings) {
    const std::string mode = std::to_string(settings.output_mode.byte());
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        std::FILE* null = std::fopen("/dev/null", "w");
        if (null) {
            dup2(fileno(null), STDOUT_FILENO);
            dup2(fileno(null), STDERR_FILENO);
        }
        execl(cli.c_str(), cli.c_str(), "convert", "--game", settings.game_folder.c_str(), "--out",
              settings.output_folder.c_str(), "--mode", mode.c_str(), "--files", "images",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---------------------------------------------------------------------------------------------

// The byte of every mode a run accepts.
std::vector<int> accepted_mode_values() {
    std::vector<int> values;
    for (const OutputMode mode : kAcceptedModes) values.push_back(mode.byte());
    return values;
}

struct Arguments {
    std::string folder;
    uint32_t seed = 1;
    int repeat = 3;
    std::vector<int> modes = accepted_mode_values();
};

bool parse_arguments(int argc, char** argv, Arguments& args) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seed" && i + 1 < argc) {
            args.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        } else if (a == "--repeat" && i + 1 < argc) {
            args.repeat = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--modes" && i + 1 < argc) {
            args.modes.clear();
            for (char* p = argv[++i]; *p != '\0';) {
                char* end = nullptr;
                args.modes.push_back(static_cast<int>(std::strtol(p, &end, 10)));
                if (end == p) return false;
                p = *end == ',' ? end + 1 : end;
            }
        } else if (!a.empty() && a[0] != '-' && args.folder.empty()) {
            args.folder = a;
        } else {
            return false;
        }
    }
    return true;
}

const char* verdict(bool met) {
    return met ? "met" : "NOT met";
}

// The targets' tally, printed at the end.
struct Tally {
    int met = 0, total = 0, failures = 0;
    void count(bool ok) {
        met += ok ? 1 : 0;
        ++total;
    }
};

struct Variant {
    const char* name;
    std::string folder;  // holds res.mip
    PieceStarts pieces;
    double floor_cpu = 0;
    double inflate_cpu = 0;
};

bool prepare_variant(Variant& v, const SampleImageOptions& options, uint32_t seed) {
    std::error_code ignored;
    std::filesystem::create_directories(v.folder, ignored);
    const std::string archive = v.folder + "/res.mip";
    if (!std::filesystem::exists(archive)) {
        const ChildRun<NoResult> made = run_in_child<NoResult>(
            [&](NoResult&) { return write_sample_images(archive, seed, options) ? 0 : 1; });
        if (!made.ok) {
            std::fprintf(stderr, "morvick-bench-images: cannot write %s\n", archive.c_str());
            return false;
        }
        std::printf("%s: res.mip generated in %.2f s\n", v.name, made.wall);
    }
    v.pieces = walk_archive(archive);
    if (!v.pieces.ok()) {
        std::fprintf(stderr, "morvick-bench-images: %s is not a sequence of pieces: %s\n",
                     archive.c_str(), piece_walk_error_text(v.pieces).c_str());
        return false;
    }
    std::printf("%s: %llu bytes, %zu pieces\n", v.name,
                static_cast<unsigned long long>(v.pieces.end), v.pieces.starts.size());
    return true;
}

// One run of the decode floor; v keeps the least CPU time seen.
bool measure_floor(Variant& v) {
    const std::string archive = v.folder + "/res.mip";
    const ChildRun<FloorResult> run = run_in_child<FloorResult>(
        [&](FloorResult& result) { return run_floor(archive, v.pieces, result); });
    if (!run.ok || run.result.decoded != static_cast<int32_t>(v.pieces.starts.size())) {
        std::fprintf(stderr, "morvick-bench-images: the decode floor could not be measured\n");
        return false;
    }
    if (v.floor_cpu == 0 || run.result.cpu < v.floor_cpu) v.floor_cpu = run.result.cpu;
    const ChildRun<FloorResult> inflate = run_in_child<FloorResult>(
        [&](FloorResult& result) { return run_inflate_floor(archive, v.pieces, result); });
    if (!inflate.ok || inflate.result.decoded != static_cast<int32_t>(v.pieces.starts.size())) {
        std::fprintf(stderr, "morvick-bench-images: the inflate floor could not be measured\n");
        return false;
    }
    if (v.inflate_cpu == 0 || inflate.result.cpu < v.inflate_cpu)
        v.inflate_cpu = inflate.result.cpu;
    return true;
}

// The wall time the targets compare: for a conversion its own time, from the call to its
// return. The child's whole life adds the fork, the check of the database and the teardown of
// the heaps and threads at exit, which the command-line target measures on its own; for
// anything else the child's life.
template <typename Result>
double wall_of(const ChildRun<Result>& run) {
    return run.wall;
}
double wall_of(const ChildRun<JobTime>& run) {
    return run.result.seconds;
}

// Keeps the run with the least wall time; a failed run stays.
template <typename Result>
void keep_fastest(ChildRun<Result>& best, bool first, const ChildRun<Result>& run) {
    if (first || (best.ok && (!run.ok || wall_of(run) < wall_of(best)))) best = run;
}

ChildRun<JobTime> convert_best(const Variant& v, const std::string& output, int mode, int threads,
                               int repeat) {
    const JobSettings settings = settings_for(v.folder, output, mode, threads);
    const int32_t records = static_cast<int32_t>(v.pieces.starts.size());
    return fastest_of<JobTime>(
        repeat, [&](JobTime& time) { return run_conversion(settings, records, time); },
        [](const ChildRun<JobTime>& run) { return wall_of(run); });
}

void report_failure(const char* what, int code, Tally& tally) {
    std::printf("%s: conversion FAILED (%s)\n", what,
                code == 5 ? "no database of one record per piece" : "the run reported a failure");
    ++tally.failures;
}

// One thread in each mode: CPU against the floor, and the peak memory. The floor is measured
// again before each conversion, so that a burst of load from elsewhere on the machine falls
// on both alike, and the least of all its runs is kept. The modes take their turns round by
// round rather than one after the other: a burst that lasts the seconds of several runs then
// costs each mode one of its runs, not one mode all of them.
void one_thread_by_mode(Variant& v, const Arguments& args, const std::string& output,
                        Tally& tally) {
    std::vector<ChildRun<JobTime>> runs(args.modes.size());
    for (int r = 0; r < args.repeat; ++r) {
        for (size_t k = 0; k < args.modes.size(); ++k) {
            ChildRun<JobTime>& best = runs[k];
            if (r > 0 && !best.ok) continue;  // a mode that failed is not run again
            if (!measure_floor(v)) return;
            const ChildRun<JobTime> m = convert_best(v, output, args.modes[k], 1, 1);
            if (r == 0 || !m.ok || m.cpu < best.cpu) best = m;
        }
    }
    std::printf("%s: decode floor (libpng, 1 thread, from memory) CPU %.3f s\n", v.name,
                v.floor_cpu);
    std::printf("%s: inflate floor (libdeflate, 1 thread, image data from memory) CPU %.3f s\n",
                v.name, v.inflate_cpu);
    for (size_t k = 0; k < runs.size(); ++k) {
        const ChildRun<JobTime>& m = runs[k];
        char label[64];
        std::snprintf(label, sizeof label, "%s, mode %3d, 1 thread", v.name, args.modes[k]);
        if (!m.ok) {
            report_failure(label, m.code, tally);
            continue;
        }
        const double ratio = m.cpu / v.floor_cpu;
        std::printf(
            "%s: wall %.3f s, CPU %.3f s, peak %.1f MiB; CPU / floor %.2f (<= %.2f: "
            "%s), peak (<= %.0f MiB: %s)\n",
            label, wall_of(m), m.cpu, m.peak, ratio, kCpuTarget, verdict(ratio <= kCpuTarget),
            kPeakTargetMiB, verdict(m.peak <= kPeakTargetMiB));
        tally.count(ratio <= kCpuTarget);
        tally.count(m.peak <= kPeakTargetMiB);
        const double inflate_ratio = m.cpu / v.inflate_cpu;
        std::printf("%s: CPU / inflate floor %.2f (<= %.2f: %s)\n", label, inflate_ratio,
                    kInflateTarget, verdict(inflate_ratio <= kInflateTarget));
        tally.count(inflate_ratio <= kInflateTarget);
    }
}

// The thread counts of the scaling table: 1, 2, 4, 8 and all usable processors.
std::vector<int> thread_counts(int cores) {
    std::vector<int> counts;
    for (int t : {1, 2, 4, 8})
        if (t < cores) counts.push_back(t);
    counts.push_back(cores);
    return counts;
}

void print_breakdown(const ChildRun<Breakdown>& parts) {
    if (!parts.ok) {
        std::printf("  | breakdown FAILED\n");
        return;
    }
    const Breakdown& b = parts.result;
    std::printf(
        "  | walk %5.1f  parallel %6.1f  idle %5.1f  tail %5.1f  commit %4.1f  write "
        "%4.1f  (ms; total %6.1f)  job %5.1f  poll %4.1f  append %4.1f  read %5.1f\n",
        b.walk * 1e3, b.parallel * 1e3, b.idle * 1e3, b.tail * 1e3, b.commit * 1e3, b.write * 1e3,
        b.total * 1e3, b.job_work * 1e3, b.poll * 1e3, b.append * 1e3, b.read * 1e3);
}

// Wall, CPU and peak at each thread count, the breakdown of each, and the target at all cores.
// Returns the CPU time on one thread, which the busy-machine target measures against.
double scaling_table(const Variant& v, const Arguments& args, const std::string& output, int cores,
                     Tally& tally) {
    std::printf(
        "\n%s, mode %d: threads, wall, CPU, peak, speed-up; then the wall split into\n"
        "  walk (open, piece walk, start order; serial), parallel (until a thread first\n"
        "  finds nothing left to start), idle (threads between pieces before that),\n"
        "  tail (waiting for the slowest picture), commit (appending and reporting after\n"
        "  the last picture), write (head and rename); job (all appending and reporting on\n"
        "  the job thread, overlapped; of it the stop polls and the appending), read\n"
        "  (every piece read on one thread, done by the picture threads, overlapped)\n",
        v.name, kScalingMode);
    const std::vector<int> counts = thread_counts(cores);
    std::vector<ChildRun<JobTime>> runs(counts.size());
    std::vector<ChildRun<Breakdown>> parts(counts.size());
    // In rounds over the thread counts, so that a burst of load from elsewhere on the machine
    // falls on all of them alike.
    const int32_t records = static_cast<int32_t>(v.pieces.starts.size());
    for (int r = 0; r < args.repeat; ++r) {
        for (size_t k = 0; k < counts.size(); ++k) {
            const JobSettings settings = settings_for(v.folder, output, kScalingMode, counts[k]);
            keep_fastest(runs[k], r == 0, run_in_child<JobTime>([&](JobTime& time) {
                             return run_conversion(settings, records, time);
                         }));
            keep_fastest(parts[k], r == 0, run_in_child<Breakdown>([&](Breakdown& b) {
                             return run_breakdown(settings, b);
                         }));
        }
    }
    double cpu_one = 0, wall_one = 0;
    for (size_t k = 0; k < counts.size(); ++k) {
        const int threads = counts[k];
        const ChildRun<JobTime>& m = runs[k];
        char label[64];
        std::snprintf(label, sizeof label, "%s, %2d threads", v.name, threads);
        if (!m.ok) {
            report_failure(label, m.code, tally);
            continue;
        }
        const double wall = wall_of(m);
        if (threads == 1) cpu_one = m.cpu, wall_one = wall;
        std::printf("  %2d: wall %6.3f s (process %6.3f)  CPU %6.3f s  peak %5.1f MiB  x%.2f",
                    threads, wall, m.wall, m.cpu, m.peak, wall_one > 0 ? wall_one / wall : 0.0);
        print_breakdown(parts[k]);
        tally.count(m.peak <= kPeakTargetMiB);
        if (m.peak > kPeakTargetMiB)
            std::printf("      peak (<= %.0f MiB): NOT met\n", kPeakTargetMiB);
        if (threads == cores && cpu_one > 0) {
            const double ratio = wall / (cpu_one / cores);
            std::printf(
                "  target: wall with all %d cores / (CPU on 1 thread / %d) = %.2f "
                "(<= %.1f): %s\n",
                cores, cores, ratio, kWallTarget, verdict(ratio <= kWallTarget));
            tally.count(ratio <= kWallTarget);
        }
    }
    return cpu_one;
}

// The default thread count while half the processors run other work, against what the free
// ones could do, and against a count that fits the free processors.
void busy_machine(const Variant& v, const Arguments& args, const std::string& output, int cores,
                  double cpu_one, Tally& tally) {
    const int busy = cores / 2, free = cores - busy;
    if (busy == 0 || cpu_one <= 0) return;
    BusyProcessors load(busy);
    const ChildRun<JobTime> by_default = convert_best(v, output, kScalingMode, 0, args.repeat);
    const ChildRun<JobTime> fitted = convert_best(v, output, kScalingMode, free, args.repeat);
    if (!by_default.ok || !fitted.ok) {
        report_failure(v.name, by_default.ok ? fitted.code : by_default.code, tally);
        return;
    }
    const JobSettings settings = settings_for(v.folder, output, kScalingMode, 0);
    const ChildRun<Breakdown> parts = fastest_of<Breakdown>(
        args.repeat, [&](Breakdown& b) { return run_breakdown(settings, b); });
    const double ratio = wall_of(by_default) / (cpu_one / free);
    std::printf(
        "%s, %d of %d cores busy: default wall %.3f s, --threads %d wall %.3f s; "
        "default / (CPU on 1 thread / %d free) = %.2f (<= %.1f): %s\n  default (%d threads)",
        v.name, busy, cores, wall_of(by_default), free, wall_of(fitted), free, ratio, kWallTarget,
        verdict(ratio <= kWallTarget), parts.ok ? parts.result.threads : 0);
    print_breakdown(parts);
    tally.count(ratio <= kWallTarget);
}

// What this machine gives when all its cores are busy at once: a loop of plain arithmetic,
// which touches no memory and shares nothing, run as much on each of `cores` threads as on one
// thread alone. Where every core ran at full speed the two walls would be the same; their
// ratio is what the scaling targets come to here for a task with no serial part at all.
double machine_scaling(int cores, int repeat) {
    constexpr uint64_t kSteps = uint64_t{1} << 24;
    const auto spin = [] {
        uint64_t x = 1;
        for (uint64_t i = 0; i < kSteps; ++i) x = x * 6364136223846793005u + 1442695040888963407u;
        return x;
    };
    std::atomic<uint64_t> sink{0};
    double one = 0, all = 0;
    for (int r = 0; r < repeat; ++r) {
        auto start = Clock::now();
        sink += spin();
        const double single = since(start);
        start = Clock::now();
        {
            std::vector<std::thread> threads;
            for (int t = 0; t < cores; ++t) threads.emplace_back([&] { sink += spin(); });
            for (std::thread& thread : threads) thread.join();
        }
        const double parallel = since(start);
        if (r == 0 || single < one) one = single;
        if (r == 0 || parallel < all) all = parallel;
    }
    return sink.load() != 0 && one > 0 ? all / one : 0;
}

// What the command line adds to the job's own time, on a small archive whose conversion takes
// a few milliseconds, so that the difference is not lost in the noise of a long run.
void cli_overhead(const std::string& work, const Arguments& args, Tally& tally) {
    const std::string cli = program_folder() + "/morvick-cli";
    Variant small{"small sample", work + "/small", {}, 0};
    if (!std::filesystem::exists(cli) ||
        !prepare_variant(small, small_image_options(), args.seed)) {
        std::printf("morvick-cli overhead: not measured (no %s)\n", cli.c_str());
        return;
    }
    const std::string output = work + "/out-cli";
    std::error_code ignored;
    std::filesystem::create_directories(output, ignored);
    const JobSettings settings = settings_for(small.folder, output, 16, 0);
    const int32_t records = static_cast<int32_t>(small.pieces.starts.size());
    double job = 0, wall = 0;
    for (int r = 0; r < kCliRepeat; ++r) {
        const ChildRun<JobTime> in_process = run_in_child<JobTime>(
            [&](JobTime& time) { return run_conversion(settings, records, time); });
        const auto start = Clock::now();
        const int code = run_cli(cli, settings);
        const double cli_wall = since(start);
        if (!in_process.ok || code != 0) {
            report_failure("morvick-cli overhead", code, tally);
            return;
        }
        if (r == 0 || in_process.result.seconds < job) job = in_process.result.seconds;
        if (r == 0 || cli_wall < wall) wall = cli_wall;
    }
    const double overhead_ms = (wall - job) * 1e3;
    std::printf(
        "\nmorvick-cli on the %s (%d pieces), best of %d: wall %.1f ms, job %.1f ms; "
        "wall - job %.1f ms (<= %.0f ms): %s\n",
        small.name, records, kCliRepeat, wall * 1e3, job * 1e3, overhead_ms, kCliTargetMs,
        verdict(overhead_ms <= kCliTargetMs));
    tally.count(overhead_ms <= kCliTargetMs);
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!parse_arguments(argc, argv, args)) {
        std::fprintf(stderr,
                     "usage: morvick-bench-images [DIR] [--seed N] [--repeat N] [--modes 0,16]\n");
        return 2;
    }
    std::optional<TempFolder> temporary;
    if (args.folder.empty()) {
        temporary.emplace(std::filesystem::temp_directory_path().string(), "morvick-bench");
        args.folder = temporary->path();
    }
    // The databases go to memory-backed storage when there is some, so that the numbers show
    // the conversion's own work rather than the disk's flush latency.
    const std::string output_root = std::filesystem::is_directory("/dev/shm")
                                        ? std::string("/dev/shm")
                                        : std::filesystem::temp_directory_path().string();
    const TempFolder output(output_root, "morvick-bench-out");
    if (args.folder.empty() || output.path().empty()) {
        std::fprintf(stderr, "morvick-bench-images: cannot make a temporary folder\n");
        return 2;
    }
    const int cores = std::clamp(usable_cores(), 1, kMaxThreads);
    std::printf("images bench: %d usable cores (at most %d used), best of %d runs, output in %s\n",
                usable_cores(), kMaxThreads, args.repeat, output.path().c_str());

    Variant game{"sample game", args.folder + "/game", {}, 0};
    Variant mixed{"mixed costs", args.folder + "/mixed", {}, 0};
    if (!prepare_variant(game, game_image_options(), args.seed) ||
        !prepare_variant(mixed, mixed_cost_image_options(), args.seed))
        return 2;

    std::printf(
        "this machine: a loop of arithmetic on %d threads at once, as much on each as on one "
        "alone, takes %.2f times as long as on one thread (best of %d; 1.00 where every core "
        "runs at full speed): what a task with no serial part at all reaches here\n",
        cores, machine_scaling(cores, std::max(args.repeat, 5)), std::max(args.repeat, 5));
    Tally tally;
    one_thread_by_mode(game, args, output.path(), tally);
    for (Variant* v : {&game, &mixed}) {
        const double cpu_one = scaling_table(*v, args, output.path(), cores, tally);
        busy_machine(*v, args, output.path(), cores, cpu_one, tally);
    }
    cli_overhead(args.folder, args, tally);

    std::printf("\ntargets met: %d of %d\n", tally.met, tally.total);
    return tally.failures == 0 ? 0 : 1;
}
