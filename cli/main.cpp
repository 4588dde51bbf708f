// morvick-cli: runs one conversion job from the command line, with the same settings,
// rules and messages as the desktop window.
#include <cstdio>
#include <string>
#include <vector>

#include "app/standard_conversions.h"
#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/read_back_commands.h"
#include "cli/terminal_reporter.h"
#include "job/conversion_job.h"
#include "platform/console.h"
#include "platform/heap_arenas.h"
#include "platform/stop_events.h"

namespace {

int run_convert(const morvick::JobSettings& settings) {
    using namespace morvick;
    // Opened before the worker exists, so that no stop request and no end of the job is missed.
    StopEvents events;
    TerminalReporter reporter(stderr, open_terminal(stderr),
                              [&events] { events.notify_job_finished(); });
    ConversionJob job(reporter, standard_conversions());
    job.settings = settings;

    const StartResult start =
        start_or_cancel(job, settings.output_mode, settings.file_selection, reporter);
    if (start != StartResult::started) return exit_status_of_start(start);

    // Only a stop, never the start/stop press: a press would start a new job once the worker
    // has ended.
    events.wait_for_job([&job] { request_cancel(job); });
    wait_for_worker(job);
    return exit_status_of_run(job.last_outcome());
}

}  // namespace

int main(int argc, char** argv) {
    morvick::share_heap_arenas();
    const std::vector<std::string> args = morvick::program_arguments(argc, argv);
    std::string error;
    const std::optional<morvick::CliOptions> options = morvick::parse_command_line(args, error);
    if (!options) {
        morvick::write_text(stderr, "morvick-cli: " + error + "\n" + morvick::usage_text());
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
            return morvick::run_read_back(*options, morvick::open_terminal(stderr));
        case morvick::CliCommand::convert:
            break;
    }
    return run_convert(options->settings);
}
