// morvick-cli: runs one conversion job from the command line, with the same settings,
// rules and messages as the desktop window.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/standard_conversions.h"
#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/read_back_commands.h"
#include "cli/terminal_reporter.h"
#include "job/conversion_job.h"

namespace {

// Ctrl-C and SIGTERM are taken synchronously by the main thread, which asks the job to stop;
// SIGUSR1 is how the worker tells the main thread that the job has finished.
constexpr int kJobFinishedSignal = SIGUSR1;

sigset_t waited_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, kJobFinishedSignal);
    return set;
}

int run_convert(const morvick::JobSettings& settings) {
    using namespace morvick;
    // Blocked before the worker exists, so that only this thread ever receives them; a
    // signal sent before this thread waits stays pending until it does.
    const sigset_t signals = waited_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    const pthread_t main_thread = pthread_self();

    TerminalReporter reporter(stderr, isatty(STDERR_FILENO) != 0,
                              [main_thread] { pthread_kill(main_thread, kJobFinishedSignal); });
    ConversionJob job(reporter, standard_conversions());
    job.settings = settings;

    const StartResult start =
        start_or_cancel(job, settings.output_mode, settings.file_selection, reporter);
    if (start != StartResult::started) return exit_status_of_start(start);

    for (;;) {
        int received = 0;
        if (sigwait(&signals, &received) != 0) continue;
        if (received == kJobFinishedSignal) break;
        // Only a stop, never the start/stop press: a press would start a new job once the
        // worker has ended.
        request_cancel(job);
    }
    wait_for_worker(job);
    return exit_status_of_run(job.last_outcome());
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const std::optional<morvick::CliOptions> options = morvick::parse_command_line(args, error);
    if (!options) {
        std::fprintf(stderr, "morvick-cli: %s\n%s", error.c_str(), morvick::usage_text().c_str());
        return morvick::kExitUsage;
    }
    switch (options->command) {
        case morvick::CliCommand::help:
            std::fputs(morvick::usage_text().c_str(), stdout);
            return morvick::kExitDone;
        case morvick::CliCommand::version:
            std::printf("morvick-cli %s\n", MORVICK_VERSION);
            return morvick::kExitDone;
        case morvick::CliCommand::inspect:
        case morvick::CliCommand::preview:
        case morvick::CliCommand::disasm:
            return morvick::run_read_back(*options, isatty(STDERR_FILENO) != 0);
        case morvick::CliCommand::convert:
            break;
    }
    return run_convert(options->settings);
}
