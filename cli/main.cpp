// morvick-cli: runs one conversion job from the command line, with the same settings,
// rules and messages as the desktop window.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/terminal_reporter.h"
#include "job/conversion_job.h"
#include "app/standard_conversions.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitCancelled = 130;

// Ctrl-C and SIGTERM are taken synchronously by the main thread, which presses "stop".
sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

bool wait_for_stop_signal(const sigset_t& set, long milliseconds) {
    timespec timeout{milliseconds / 1000, (milliseconds % 1000) * 1000000};
    return sigtimedwait(&set, nullptr, &timeout) > 0;
}

int run_convert(const morvick::CliOptions& options) {
    using namespace morvick;
    TerminalReporter reporter(stderr, isatty(STDERR_FILENO) != 0);
    ConversionJob job;
    job.settings.game_folder = options.game_folder;
    job.settings.output_folder = options.output_folder;
    job.settings.threads = options.threads;
    job.reporter = &reporter;
    job.conversions = standard_conversions();

    // Blocked before the worker exists, so that only this thread ever receives them.
    const sigset_t signals = stop_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    const StartResult start =
        start_or_cancel(job, options.output_mode, options.file_selection, reporter);
    if (start == StartResult::refused) return kExitUsage;
    if (start != StartResult::started) return kExitFailed;

    bool cancelled = false;
    while (job.busy.load()) {
        // Only a stop, never the start/stop press: the worker may have ended while this
        // thread waited, and a press would then start a new job.
        if (wait_for_stop_signal(signals, 100) && request_cancel(job)) cancelled = true;
    }
    wait_for_worker(job);
    if (cancelled) return kExitCancelled;
    return job.run_failed.load() ? kExitFailed : kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const std::optional<morvick::CliOptions> options = morvick::parse_command_line(args, error);
    if (!options) {
        std::fprintf(stderr, "morvick-cli: %s\n%s", error.c_str(), morvick::kUsageText);
        return kExitUsage;
    }
    switch (options->command) {
        case morvick::CliCommand::help:
            std::fputs(morvick::kUsageText, stdout);
            return kExitDone;
        case morvick::CliCommand::version:
            std::printf("morvick-cli %s\n", MORVICK_VERSION);
            return kExitDone;
        case morvick::CliCommand::convert:
            break;
    }
    return run_convert(*options);
}
