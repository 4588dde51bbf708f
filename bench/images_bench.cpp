// Speed and memory of the image conversion on the sample game, against the decode floor: the
// time plain libpng takes to decode every piece of the same archive from memory on one thread.
// Each measurement runs in a child process of its own, so that times and peak memory do not mix.
//
//   morvick-bench-images [DIR] [--seed N] [--repeat N] [--modes 0,16,...]
//
// DIR holds (or receives) the sample res.mip; without it a temporary folder is used. With
// --repeat N every measurement is taken N times and the fastest run is kept. Exits with 1 when
// a conversion fails to write its database of one record per piece.

#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "image/convert_images.h"
#include "image/image_messages.h"
#include "image/piece_starts.h"
#include "job/conversion_context.h"
#include "job/job_settings.h"
#include "pdb/pdb_layout.h"
#include "platform/file_access.h"
#include "support/sample_game/sample_images.h"
#include "support/testing/silent_reporter.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kCpuTarget = 1.5;        // CPU with one thread <= 1.5 x floor
constexpr double kWallTarget = 1.5;       // wall with all cores <= 1.5 x floor / min(cores, 8)
constexpr double kPeakTargetMiB = 128.0;  // peak resident memory of a conversion
constexpr int kModes[] = {0, 16, 32, 128, 144};

// What one child process cost.
struct Measurement {
    bool ok = false;
    double wall = 0;   // seconds
    double cpu = 0;    // user + system seconds
    double peak = 0;   // MiB of peak resident memory
    int32_t code = 0;  // the child's exit code
};

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6;
}

// Runs body() in a child process and measures it: wall time around the child's life, CPU time
// and peak resident memory from the rusage of that child alone. body returns the exit code.
template <typename Body>
Measurement measure_in_child(Body body) {
    std::fflush(stdout);
    std::fflush(stderr);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) _exit(body());
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return {};
    Measurement m;
    m.wall = std::chrono::duration<double>(Clock::now() - start).count();
    m.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    m.peak = static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux reports KiB
    m.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m.ok = m.code == 0;
    return m;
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
    double wall = 0;
    double cpu = 0;
    int32_t decoded = 0;
};

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// In the child: prepares every piece as a PNG stream (outside the timing), then times the
// decoding alone and writes the result to the pipe.
int run_floor(const std::string& archive_path, const morvick::PieceStarts& pieces, int pipe_out) {
    std::optional<morvick::InputFile> file = morvick::open_for_read(archive_path);
    if (!file) return 2;
    std::vector<std::vector<uint8_t>> streams(pieces.starts.size());
    for (size_t i = 0; i < pieces.starts.size(); ++i) {
        const uint64_t start = pieces.starts[i], end = morvick::piece_end(pieces, i);
        std::vector<uint8_t>& s = streams[i];
        s.resize(8 + (end - start));
        std::memcpy(s.data(), "\x89PNG\r\n\x1a\n", 8);
        if (morvick::read_at(*file, start, end - start, s.data() + 8) != end - start) return 2;
        if (s[8] == 0xFF)
            for (size_t b = 8; b < s.size(); ++b) s[b] ^= 0xFF;
    }
    constexpr size_t kCapacity = 800 * 600 * 4;
    std::vector<uint8_t> pixels(kCapacity);
    std::vector<png_bytep> rows(600);

    FloorResult result;
    const double cpu_start = process_cpu_seconds();
    const auto wall_start = Clock::now();
    for (std::vector<uint8_t>& s : streams) {
        MemoryStream stream{s.data(), s.size(), 0};
        result.decoded += decode_stream(&stream, pixels.data(), kCapacity, rows.data()) ? 1 : 0;
    }
    result.wall = std::chrono::duration<double>(Clock::now() - wall_start).count();
    result.cpu = process_cpu_seconds() - cpu_start;
    return write(pipe_out, &result, sizeof result) == static_cast<ssize_t>(sizeof result) ? 0 : 3;
}

// ---------------------------------------------------------------------------------------------
// One conversion, driven as the worker drives it, with a reporter that shows nothing.

// The record count of a written database, or -1 when there is none.
int32_t database_records(const std::string& path) {
    std::optional<morvick::InputFile> file = morvick::open_for_read(path);
    if (!file) return -1;
    uint8_t header[morvick::kPdbHeaderSize];
    if (morvick::read_at(*file, 0, sizeof header, header) != sizeof header) return -1;
    return (header[76] << 8) | header[77];
}

int run_conversion(const std::string& game_folder, const std::string& output_folder, int mode,
                   int threads, int32_t expected_records) {
    std::error_code ignored;
    const std::string output = morvick::output_path(output_folder, "qrv_res.pdb");
    std::filesystem::remove(output, ignored);
    morvick::SilentReporter reporter;
    morvick::JobSettings settings;
    settings.game_folder = game_folder + "/";
    settings.output_folder = output_folder;
    settings.output_mode = mode;
    settings.file_selection = morvick::kImagesOnly;
    settings.threads = threads;
    const std::atomic<int32_t> no_stop{0};
    const morvick::ConversionContext context{settings, reporter, no_stop};
    if (morvick::convert_images(context, 1000, 0) != morvick::ConversionOutcome::written) return 4;
    return database_records(output) == expected_records ? 0 : 5;
}

// ---------------------------------------------------------------------------------------------

struct Arguments {
    std::string folder;
    uint32_t seed = 1;
    int repeat = 1;
    std::vector<int> modes{std::begin(kModes), std::end(kModes)};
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

std::string make_temp_folder(const char* name) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

// The fastest of `repeat` runs of body.
template <typename Body>
Measurement best_of(int repeat, Body body) {
    Measurement best;
    for (int r = 0; r < repeat; ++r) {
        const Measurement m = measure_in_child(body);
        if (!m.ok) return m;
        if (!best.ok || m.wall < best.wall) best = m;
    }
    return best;
}

const char* verdict(bool met) {
    return met ? "met" : "NOT met";
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!parse_arguments(argc, argv, args)) {
        std::fprintf(stderr,
                     "usage: morvick-bench-images [DIR] [--seed N] [--repeat N] [--modes 0,16]\n");
        return 2;
    }
    const bool temporary = args.folder.empty();
    const std::string folder = temporary ? make_temp_folder("morvick-bench-game") : args.folder;
    const std::string output_folder = make_temp_folder("morvick-bench-out");
    if (folder.empty() || output_folder.empty()) {
        std::fprintf(stderr, "morvick-bench-images: cannot make a temporary folder\n");
        return 2;
    }
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string archive_path = folder + "/res.mip";

    int failures = 0;
    if (!std::filesystem::exists(archive_path)) {
        const Measurement made = measure_in_child(
            [&] { return morvick::write_sample_images(archive_path, args.seed) ? 0 : 1; });
        if (!made.ok) {
            std::fprintf(stderr, "morvick-bench-images: cannot write %s\n", archive_path.c_str());
            return 2;
        }
        std::printf("sample res.mip generated in %.2f s wall, %.2f s CPU, peak %.0f MiB\n",
                    made.wall, made.cpu, made.peak);
    } else {
        std::printf("sample res.mip reused from %s\n", folder.c_str());
    }

    morvick::PieceStarts pieces;
    if (std::optional<morvick::InputFile> file = morvick::open_for_read(archive_path))
        pieces = morvick::find_piece_starts(*file);
    if (!pieces.ok()) {
        std::fprintf(stderr, "morvick-bench-images: %s is not a sequence of pieces: %s\n",
                     archive_path.c_str(), morvick::piece_walk_error_text(pieces).c_str());
        return 2;
    }
    const int32_t piece_count = static_cast<int32_t>(pieces.starts.size());
    std::printf("archive: %llu bytes, %d pieces\n", static_cast<unsigned long long>(pieces.end),
                piece_count);

    // The floor, best of `repeat` runs.
    FloorResult floor;
    for (int r = 0; r < args.repeat; ++r) {
        int fds[2];
        if (pipe(fds) != 0) return 2;
        const Measurement m = measure_in_child([&] {
            close(fds[0]);
            return run_floor(archive_path, pieces, fds[1]);
        });
        close(fds[1]);
        FloorResult run;
        const bool got = read(fds[0], &run, sizeof run) == static_cast<ssize_t>(sizeof run);
        close(fds[0]);
        if (!m.ok || !got) {
            std::fprintf(stderr, "morvick-bench-images: the decode floor could not be measured\n");
            return 2;
        }
        if (r == 0 || run.cpu < floor.cpu) floor = run;
    }
    std::printf(
        "decode floor (libpng, 1 thread, from memory): wall %.3f s, CPU %.3f s, "
        "%d of %d pieces decoded\n",
        floor.wall, floor.cpu, floor.decoded, piece_count);

    const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
    const double parallel_floor = floor.wall / std::min(cores, 8u);
    int met = 0, targets = 0;
    for (int mode : args.modes) {
        for (int threads : {1, 0}) {
            const Measurement m = best_of(args.repeat, [&] {
                return run_conversion(folder, output_folder, mode, threads, piece_count);
            });
            char label[64];
            std::snprintf(label, sizeof label, "mode %3d, %s", mode,
                          threads == 1 ? "1 thread " : "all cores");
            if (!m.ok) {
                std::printf("%s: conversion FAILED (%s)\n", label,
                            m.code == 5 ? "no database of one record per piece"
                                        : "the run reported a failure");
                ++failures;
                continue;
            }
            const bool peak_met = m.peak <= kPeakTargetMiB;
            if (threads == 1) {
                const double ratio = m.cpu / floor.cpu;
                const bool cpu_met = ratio <= kCpuTarget;
                std::printf(
                    "%s: wall %.3f s, CPU %.3f s, peak %.1f MiB; CPU / floor %.2f "
                    "(<= %.1f: %s), peak (<= %.0f MiB: %s)\n",
                    label, m.wall, m.cpu, m.peak, ratio, kCpuTarget, verdict(cpu_met),
                    kPeakTargetMiB, verdict(peak_met));
                met += cpu_met;
            } else {
                const double ratio = m.wall / parallel_floor;
                const bool wall_met = ratio <= kWallTarget;
                std::printf(
                    "%s: wall %.3f s, CPU %.3f s, peak %.1f MiB; wall / (floor / %u) "
                    "%.2f (<= %.1f: %s), peak (<= %.0f MiB: %s)\n",
                    label, m.wall, m.cpu, m.peak, std::min(cores, 8u), ratio, kWallTarget,
                    verdict(wall_met), kPeakTargetMiB, verdict(peak_met));
                met += wall_met;
            }
            met += peak_met;
            targets += 2;
        }
    }
    std::printf("targets met: %d of %d (%u cores)\n", met, targets, cores);

    std::filesystem::remove_all(output_folder, ignored);
    if (temporary) std::filesystem::remove_all(folder, ignored);
    return failures == 0 ? 0 : 1;
}
