// morvick-cli: runs one conversion job from the command line, with the same settings,
// rules and messages as the desktop window.
#include <cstdio>
#include <string>
#include <vector>

#include "app/standard_conversions.h"
#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/prepare_output_folder.h"
#include "cli/quiet_reporter.h"
#include "cli/read_back_commands.h"
#include "cli/standard_output.h"
#include "cli/terminal_reporter.h"
#include "cli/written_databases.h"
#include "job/conversion_job.h"
#include "job/output_mode.h"
#include "platform/console.h"
#include "platform/file_access.h"
#include "platform/heap_arenas.h"
#include "platform/stop_events.h"

namespace {

int run_convert(const morvick::CliOptions& options) {
    using namespace morvick;
    const JobSettings& settings = options.settings;
    // Opened before the worker exists, so that no stop request and no end of the job is missed.
    StopEvents events;
    TerminalReporter terminal(stderr, !options.quiet && open_terminal(stderr),
                              [&events] { events.notify_job_finished(); });
    QuietReporter quiet(terminal);
    JobReporter& reporter = options.quiet ? static_cast<JobReporter&>(quiet) : terminal;
    ConversionJob job(reporter, standard_conversions());
    job.settings = settings;
    // A stop that came while the program started: no database is begun.
    if (events.stop_pending()) return kExitCancelled;
    // For a run that will start, the output folder is made and checked first, so that no
    // conversion is spent on databases that cannot be written. A game folder that is not there
    // leaves no output folder behind: the conversions tell that their archives are missing.
    if (!is_refused_mode(settings.output_mode) && is_folder(settings.game_folder) &&
        !prepare_output_folder(settings.output_folder, reporter)) {
        return kExitFailed;
    }

    const StartResult start = start_or_cancel(job, reporter);
    if (start != StartResult::started) return exit_status_of_start(start);

    // Only a stop, never the start/stop press: a press would start a new job once the worker
    // has ended.
    events.wait_for_job([&job] { request_cancel(job); });
    wait_for_worker(job);
    const RunOutcome outcome = job.last_outcome();
    if (!options.quiet) {
        write_text(stderr, written_databases_text(settings.output_folder, outcome,
                                                  standard_database_files()));
    }
    return exit_status_of_run(outcome);
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything else: a stop that comes while the program starts is a stop request too.
    morvick::hold_stop_requests();
    morvick::keep_standard_streams_apart();
    morvick::share_heap_arenas();
    const std::vector<std::string> args = morvick::program_arguments(argc, argv);
    std::string error;
    const std::optional<morvick::CliOptions> options = morvick::parse_command_line(args, error);
    if (!options) {
        morvick::write_text(stderr, "morvick-cli: " + error + "\n" + morvick::try_help_text(args));
        return morvick::kExitUsage;
    }
    morvick::StandardOutput out;
    switch (options->command) {
        case morvick::CliCommand::help:
            out.write(morvick::help_text(options->help_topic));
            return out.finish(morvick::kExitDone);
        case morvick::CliCommand::version:
            out.write(std::string("morvick-cli ") + MORVICK_VERSION + "\n");
            return out.finish(morvick::kExitDone);
        case morvick::CliCommand::inspect:
        case morvick::CliCommand::preview:
        case morvick::CliCommand::disasm:
            return morvick::run_read_back(*options, morvick::open_terminal(stderr));
        case morvick::CliCommand::convert:
            break;
    }
    return run_convert(*options);
}
