// Speed and memory of reading the databases back, on the sample game: inspect of both
// databases (every picture decoded, every code record walked), the preview of every picture
// on one thread and on all cores, and the listing of the whole script. Each measurement runs
// in a child process of its own, so that times and peak memory do not mix.
//
//   morvick-bench-read_back [--seed N] [--mode M]
//
// Exits with 1 when the sample cannot be made or converted, or a command fails.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "app/standard_conversions.h"
#include "image/convert_images.h"
#include "inspect/database_report.h"
#include "inspect/image_preview.h"
#include "inspect/scenario_listing.h"
#include "job/conversion_context.h"
#include "scenario/convert_scenario.h"
#include "support/sample_game/sample_images.h"
#include "support/sample_game/sample_scenario.h"
#include "support/testing/silent_reporter.h"

namespace {

using Clock = std::chrono::steady_clock;

// A value made by default has ok false, so the early returns of measure_in_child count as failed
// runs with zero figures.
struct Measurement {
    bool ok = false;
    double wall = 0;  // seconds
    double cpu = 0;   // user + system seconds
    double peak = 0;  // MiB of peak resident memory
};

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

// Runs body in a child process; its exit code is 0 when the body succeeded.
Measurement measure_in_child(const std::function<bool()>& body) {
    // Text still buffered at the fork would be copied into the child and could come out twice if
    // anything there flushed stdout.
    std::fflush(stdout);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) return {};
    // The child ends here and never returns into main, so it cannot go on to the later
    // measurements or remove the folders. _exit also skips the exit handlers and the stdio buffers
    // inherited from the parent.
    if (pid == 0) _exit(body() ? 0 : 1);
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child. getrusage with RUSAGE_CHILDREN would add up the
    // times of all children waited for so far and give the largest peak among them.
    if (wait4(pid, &status, 0, &usage) != pid) return {};
    Measurement m;
    // The wall time runs from before the fork until the child is reaped, so it includes the cost
    // of starting and ending the process.
    m.wall = std::chrono::duration<double>(Clock::now() - start).count();
    m.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    m.peak = static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux reports KiB
    // A child killed by a signal has no exit code, so WIFEXITED must be tested before WEXITSTATUS
    // is read.
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

bool report(const char* what, const Measurement& m) {
    std::printf("%-28s %s  wall %7.3f s  cpu %7.3f s  peak %6.1f MiB\n", what,
                m.ok ? "ok    " : "FAILED", m.wall, m.cpu, m.peak);
    return m.ok;
}

std::string make_temp_folder(const char* name) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    // mkdtemp replaces the six X in place, so pattern must be a writable string, and afterwards it
    // holds the name of the folder made. An empty string means failure.
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

bool convert_sample(const std::string& game, const std::string& out, int32_t mode) {
    morvick::JobSettings settings;
    settings.game_folder = game + "/";
    settings.output_folder = out;
    settings.output_mode = morvick::output_mode_of_value(mode);
    morvick::SilentReporter reporter;
    std::atomic<int32_t> stop{0};
    const morvick::ConversionContext context{settings, reporter, stop};
    return morvick::convert_scenario(context, 1000, 0) == morvick::ConversionOutcome::written &&
           morvick::convert_images(context, 1000, 0) == morvick::ConversionOutcome::written;
}

bool inspect_file(const std::string& path) {
    const morvick::PdbRead read = morvick::read_pdb_file(path);
    if (!read.ok()) return false;
    const morvick::InspectReport report = morvick::inspect_database(read.file, path);
    // Building the JSON text is part of the measured work, and a database with any reported
    // problem counts as a failure.
    return report.problems.empty() && !morvick::report_json(report).empty();
}

bool preview_file(const std::string& path, const std::string& folder, int threads) {
    const morvick::PdbRead read = morvick::read_pdb_file(path);
    if (!read.ok()) return false;
    morvick::PreviewOptions options;
    options.folder = folder;
    // main passes 1 for the single-threaded run and 0 for the run with one thread per core.
    options.threads = threads;
    return morvick::preview_images(read.file, options).ok();
}

bool list_script(const std::string& path) {
    const morvick::PdbRead read = morvick::read_pdb_file(path);
    if (!read.ok()) return false;
    const morvick::ScenarioLayout layout = morvick::scenario_layout(read.file);
    if (!layout.ok()) return false;
    morvick::ShiftJisToUtf8 converter;
    morvick::ScenarioTotals totals;
    size_t bytes = 0;
    // One converter and one set of totals serve all code records, so a problem in any record shows
    // in the final test. Only the lengths are added up; the listing of the whole script is not
    // gathered here.
    for (size_t i = 0; i < layout.code_records; ++i) {
        bytes += morvick::list_code_record(read.file, layout, i, converter, totals).size();
    }
    return bytes > 0 && totals.problems == 0;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t seed = 1;
    int32_t mode = 16;
    // Arguments are taken in pairs of name and value. A name without a value at the end is passed
    // over: "--seed 5 --mode" sets the seed to 5 and leaves the mode at 16.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seed") == 0)
            seed = static_cast<uint32_t>(std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--mode") == 0) mode = std::atoi(argv[i + 1]);
    }
    const std::string game = make_temp_folder("morvick-bench-game");
    const std::string out = make_temp_folder("morvick-bench-out");
    // The order matters: the folders must exist before the archives are written, and the archives
    // before they are converted. The first failure skips the rest.
    if (game.empty() || out.empty() || !morvick::write_sample_scenario(game + "/sc.mip", seed) ||
        !morvick::write_sample_images(game + "/res.mip", seed) ||
        !convert_sample(game, out, mode)) {
        std::fprintf(stderr, "morvick-bench-read_back: cannot make the sample databases\n");
        return 1;
    }
    const std::string images = out + "/qrv_res.pdb";
    const std::string scenario = out + "/qrv_sc.pdb";
    // hardware_concurrency may return 0 when the count is unknown. The number is only printed, and
    // no measurement depends on it.
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    std::printf("sample seed %u, mode %d, %d cores\n", seed, mode, cores);
    bool ok = true;
    // The call stands on the right of &=, so each measurement runs even after an earlier one
    // failed, while a single failure keeps ok false to the end.
    ok &= report("inspect qrv_res.pdb", measure_in_child([&] { return inspect_file(images); }));
    ok &= report("inspect qrv_sc.pdb", measure_in_child([&] { return inspect_file(scenario); }));
    // The two previews write into different folders, so the second does not find the files of the
    // first in its way.
    ok &= report("preview, 1 thread",
                 measure_in_child([&] { return preview_file(images, out + "/one", 1); }));
    ok &= report("preview, one per core",
                 measure_in_child([&] { return preview_file(images, out + "/all", 0); }));
    ok &= report("disasm listing", measure_in_child([&] { return list_script(scenario); }));
    // With an error_code, remove_all reports a failed removal there instead of throwing, so the
    // exit status depends on the measurements alone.
    std::error_code ignored;
    std::filesystem::remove_all(game, ignored);
    std::filesystem::remove_all(out, ignored);
    return ok ? 0 : 1;
}
