// Scenario conversion benchmark: wall time and peak memory of converting the sample
// scenario, against the floor of reading and complementing the archive twice, and the
// conversion time of archives with 1x, 2x and 4x the texts. Every measurement runs in a
// child process of its own, so that neither time nor memory of one mixes with another.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "job/conversion_context.h"
#include "platform/file_access.h"
#include "scenario/convert_scenario.h"
#include "scenario/segment_table.h"
#include "support/sample_game/sample_scenario.h"
#include "support/testing/silent_reporter.h"
#include "support/testing/temp_folder.h"

namespace {

using namespace morvick;

constexpr uint32_t kSeed = 1;
constexpr int kRepeats = 11;

struct Elapsed {
    double milliseconds = -1;
};

struct ChildResult {
    bool ok = false;
    double milliseconds = 0;
    long peak_kib = 0;
};

// Runs work in a child; work returns its own elapsed milliseconds, or a negative value on
// failure.
ChildResult run_in_child(const std::function<double()>& work) {
    const ChildRun<Elapsed> run = morvick::run_in_child<Elapsed>([&](Elapsed& elapsed) {
        elapsed.milliseconds = work();
        return elapsed.milliseconds >= 0 ? 0 : 1;
    });
    return {run.ok, run.result.milliseconds, static_cast<long>(run.peak * 1024.0)};
}

struct Measurement {
    bool ok = true;
    double median_ms = 0;
    double best_ms = 0;
    long peak_kib = 0;
};

// Runs the works in turn, one child each, kRepeats rounds: a burst of load from elsewhere
// on the machine then falls on all of them alike.
std::vector<Measurement> measure_together(const std::vector<std::function<double()>>& works) {
    std::vector<Measurement> measured(works.size());
    std::vector<std::vector<double>> times(works.size());
    for (int round = 0; round < kRepeats; ++round) {
        for (size_t i = 0; i < works.size(); ++i) {
            const ChildResult r = run_in_child(works[i]);
            measured[i].ok = measured[i].ok && r.ok;
            times[i].push_back(r.milliseconds);
            measured[i].peak_kib = std::max(measured[i].peak_kib, r.peak_kib);
        }
    }
    for (size_t i = 0; i < works.size(); ++i) {
        std::sort(times[i].begin(), times[i].end());
        measured[i].median_ms = times[i][times[i].size() / 2];
        measured[i].best_ms = times[i].front();
    }
    return measured;
}

Measurement measure(const std::function<double()>& work) {
    return measure_together({work})[0];
}

double elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
}

// One conversion of the archive in game_folder; fails when a message was shown.
double convert_once(const std::string& game_folder, const std::string& output_folder,
                    const std::vector<int32_t>& table) {
    SilentReporter reporter;
    JobSettings settings;
    settings.game_folder = game_folder + "/";
    settings.output_folder = output_folder;
    const std::atomic<int32_t> no_stop{0};
    const ConversionContext context{settings, reporter, no_stop};
    const auto start = std::chrono::steady_clock::now();
    const ConversionOutcome result = table.empty()
                                         ? convert_scenario(context, 1000, 0)
                                         : convert_scenario_archive(context, 1000, 0, table);
    const double elapsed = elapsed_ms(start);
    return result == ConversionOutcome::written && reporter.messages() == 0 ? elapsed : -1;
}

// The least any conversion must do: open the archive, and twice read every piece into a
// piece buffer and complement it.
double read_floor_once(const std::string& game_folder) {
    const auto start = std::chrono::steady_clock::now();
    std::optional<InputFile> archive = open_for_read(game_folder + "/sc.mip");
    if (!archive) return -1;
    const size_t pieces = count_pieces(kScenarioSegmentTable);
    unsigned checksum = 0;
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<uint8_t> piece(kPieceCapacity);
        for (size_t k = 0; k < pieces; ++k) {
            const PieceRead read = load_piece(*archive, kScenarioSegmentTable, k, piece);
            if (read.count > 0) checksum += piece[read.count - 1];
        }
    }
    const double elapsed = elapsed_ms(start);
    // The checksum keeps the work from being optimised away.
    return checksum == 0xFFFFFFFFu ? -1 : elapsed;
}

// Writes the sample archive of a scale into its own folder, in a child so that this
// process never holds the archive bytes. False when it cannot be written.
bool make_game(const std::string& folder, int scale) {
    std::filesystem::create_directories(folder);
    return run_in_child([&] {
               const SampleScenario sample = build_sample_scenario(kSeed, scale);
               std::FILE* file = std::fopen((folder + "/sc.mip").c_str(), "wb");
               if (!file) return -1.0;
               const bool ok = std::fwrite(sample.bytes.data(), 1, sample.bytes.size(), file) ==
                               sample.bytes.size();
               return std::fclose(file) == 0 && ok ? 0.0 : -1.0;
           })
        .ok;
}

const char* verdict(bool met) {
    return met ? "met" : "NOT MET";
}

}  // namespace

int main() {
    // The output goes to memory-backed storage when there is some, so that the numbers show
    // the conversion's own work rather than the disk's flush latency.
    std::string root = "/dev/shm";
    if (!std::filesystem::is_directory(root)) root = std::filesystem::temp_directory_path();
    const TempFolder folder(root, "morvick-bench-scenario");
    if (folder.path().empty()) {
        std::fprintf(stderr, "cannot make a temporary folder under %s\n", root.c_str());
        return 1;
    }
    const std::string work = folder.path();
    const std::string output = work + "/out";
    std::filesystem::create_directories(output);

    std::vector<std::vector<int32_t>> tables;
    for (int scale : {1, 2, 4}) {
        tables.push_back(sample_segment_table(scale));
        if (!make_game(work + "/game" + std::to_string(scale), scale)) {
            std::fprintf(stderr, "cannot write the sample archive of scale %d\n", scale);
            return 1;
        }
    }
    const std::string game1 = work + "/game1";
    std::printf("scenario bench: sample seed %u, %llu bytes, output in %s, median of %d runs\n",
                kSeed,
                static_cast<unsigned long long>(std::filesystem::file_size(game1 + "/sc.mip")),
                output.c_str(), kRepeats);

    const Measurement idle = measure([] { return 0.0; });
    const std::vector<Measurement> against_floor = measure_together(
        {[&] { return read_floor_once(game1); }, [&] { return convert_once(game1, output, {}); }});
    const Measurement& floor = against_floor[0];
    const Measurement& conversion = against_floor[1];
    const auto pdb_size = std::filesystem::file_size(output + "/qrv_sc.pdb");

    // For comparison only: the same conversion writing to the disk-backed temporary folder,
    // where closing the output waits for it to reach the disk.
    std::string disk_output;
    Measurement on_disk;
    if (root == "/dev/shm") {
        const TempFolder disk(std::filesystem::temp_directory_path().string(),
                              "morvick-bench-scenario");
        if (!disk.path().empty()) {
            disk_output = disk.path();
            on_disk = measure([&] { return convert_once(game1, disk_output, {}); });
        }
    }

    std::vector<std::function<double()>> scaled_works;
    for (size_t i = 0; i < tables.size(); ++i) {
        scaled_works.push_back([&, i] {
            return convert_once(work + "/game" + std::to_string(1 << i), output, tables[i]);
        });
    }
    const std::vector<Measurement> scaled = measure_together(scaled_works);

    bool all_ok = idle.ok && floor.ok && conversion.ok;
    for (const Measurement& m : scaled) all_ok = all_ok && m.ok;
    if (!all_ok) {
        std::printf("a measured run failed or showed a message\n");
        return 1;
    }

    const double ratio = conversion.median_ms / floor.median_ms;
    const double peak_mib = conversion.peak_kib / 1024.0;
    std::printf("floor (read + complement twice): %8.3f ms (best %.3f)\n", floor.median_ms,
                floor.best_ms);
    std::printf("conversion:                      %8.3f ms (best %.3f), qrv_sc.pdb %llu bytes\n",
                conversion.median_ms, conversion.best_ms,
                static_cast<unsigned long long>(pdb_size));
    if (!disk_output.empty()) {
        std::printf("  (with the output on %s: %.3f ms, flushing to disk included)\n",
                    std::filesystem::temp_directory_path().c_str(), on_disk.median_ms);
    }
    std::printf("ratio conversion / floor:        %8.2f   target <= 5: %s\n", ratio,
                verdict(ratio <= 5));
    // The best runs are the ones the least disturbed by other work on the machine.
    std::printf("  (of the best runs:             %8.2f)\n", conversion.best_ms / floor.best_ms);
    std::printf(
        "peak memory of the conversion:   %8.2f MiB (an idle child: %.2f MiB)   "
        "target <= 24 MiB: %s\n",
        peak_mib, idle.peak_kib / 1024.0, verdict(peak_mib <= 24));
    // Doubling the texts may at most double the time; 10% is allowed for noise.
    constexpr double kNoise = 1.10;
    bool linear = true;
    for (size_t i = 0; i < scaled.size(); ++i) {
        std::printf("%dx texts:                       %8.3f ms (best %.3f)", 1 << i,
                    scaled[i].median_ms, scaled[i].best_ms);
        if (i > 0) {
            const double growth = scaled[i].median_ms / scaled[i - 1].median_ms;
            linear = linear && growth <= 2 * kNoise;
            std::printf("   x%.2f of %dx", growth, 1 << (i - 1));
        }
        std::printf("\n");
    }
    std::printf("doubling the texts at most doubles the time (10%% noise): %s\n", verdict(linear));
    return 0;
}
