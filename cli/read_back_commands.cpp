#include "cli/read_back_commands.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "cli/exit_status.h"
#include "cli/standard_output.h"
#include "cli/terminal_reporter.h"
#include "frontend/escape_controls.h"
#include "inspect/contact_sheet.h"
#include "inspect/database_report.h"
#include "inspect/handheld_text.h"
#include "inspect/image_preview.h"
#include "inspect/json_writer.h"
#include "inspect/open_database.h"
#include "inspect/pdb_reader.h"
#include "inspect/scenario_listing.h"
#include "inspect/text_format.h"
#include "inspect/write_gate.h"
#include "platform/console.h"
#include "platform/sized_thread.h"
#include "platform/stop_events.h"

namespace morvick {

namespace {

// Both through the console layer: a Windows console shows the Japanese texts whatever its
// code page, a redirected stream gets UTF-8.
void report_problem(const std::string& path, const std::string& problem) {
    write_text(stderr, "morvick: " + escape_controls(path + ": " + problem) + "\n");
}

// What the system said of a file, on the line under the message.
void report_system(const FileProblem& system) {
    if (!system.empty()) write_text(stderr, "  " + escape_controls(system.text()) + "\n");
}

constexpr const char* kReadBackOutOfMemory = "memory ran out: the command was stopped";

// The document a JSON command prints for a file it could not read: its path, what is wrong and
// what the system said.
using DamagedDocument = void (*)(const std::string& path, const std::string& problem,
                                 const std::string& reason, JsonWriter& json);

// A JSON document written as it goes to standard output.
JsonWriter json_output(StandardOutput& out) {
    return JsonWriter([&out](std::string_view piece) { return out.write(piece); });
}

// The one place where what stops a database from being read is told: its text, and what the
// system said of it, on stderr; with json, the document of the damaged file on stdout first.
int tell_damage(const PdbReader& reader, const std::string& path, StandardOutput* json = nullptr,
                DamagedDocument document = nullptr) {
    const PdbRead& read = reader.state();
    if (json && document) {
        JsonWriter writer = json_output(*json);
        document(path, read.problem, read.system.reason, writer);
        writer.finish();
    }
    report_problem(path, read.problem);
    report_system(read.system);
    return json ? json->finish(kExitFailed) : kExitFailed;
}

int run_inspect(const ReadBackOptions& options) {
    StandardOutput out;
    StandardOutput* json = options.json ? &out : nullptr;
    const std::unique_ptr<PdbReader> reader =
        open_database(options.database, ExpectedDatabase::any);
    const InspectReport report = inspect_database(*reader, options.database);
    if (reader->read_to_end().damaged())
        return tell_damage(*reader, options.database, json, write_damaged_report_json);
    if (options.json) {
        JsonWriter writer = json_output(out);
        write_report_json(report, writer);
        writer.finish();
    } else {
        out.write(report_text(report));
    }
    const int status = out.finish(kExitDone);
    for (const std::string& problem : report.problems) report_problem(options.database, problem);
    return report.problems.empty() ? status : kExitFailed;
}

int run_preview(const ReadBackOptions& options, bool interactive, WriteGate& gate) {
    const std::unique_ptr<PdbReader> reader =
        open_database(options.database, ExpectedDatabase::images);
    if (!reader->state().ok()) return tell_damage(*reader, options.database);
    TerminalReporter progress(stderr, interactive);
    PreviewOptions preview;
    preview.folder = options.folder;
    preview.alpha = options.alpha;
    preview.threads = options.threads;
    preview.title_from_records = options.database;
    preview.gate = &gate;
    preview.progress = [&progress](size_t done, size_t total) {
        progress.set_progress(static_cast<int32_t>(done * 1000 / total));
        progress.set_piece_status(std::to_string(done), {"picture", total});
    };
    const PreviewSource source = [&reader](size_t, std::vector<uint8_t>& bytes) {
        return reader->next(&bytes).record();
    };
    const PreviewResult result =
        preview_images(reader->state().file.records.size(), source, preview);
    progress.job_finished();  // clears the progress line
    if (!result.folder_problem.empty()) {
        report_problem(options.database, result.folder_problem);
        return kExitFailed;
    }
    for (const PreviewFailure& failure : result.failures) {
        report_problem(options.database,
                       "record " + std::to_string(failure.record) + " " + failure.what);
        report_system(failure.system);
    }
    switch (result.halt) {
        case PreviewHalt::none:
            if (!result.sheet_written) {
                report_problem(options.database,
                               "the contact sheet cannot be written into " + options.folder);
                report_system(result.sheet_problem);
            }
            break;
        case PreviewHalt::source_failed:
            break;  // the reader's damage, told below
        case PreviewHalt::out_of_memory:
            report_problem(options.database, kReadBackOutOfMemory);
            return kExitFailed;
        case PreviewHalt::write_failed:
            return kExitFailed;  // its failure is the last one reported
        case PreviewHalt::stopped:
            return kExitCancelled;
    }
    // Read to its end, so that a damage past the last record is still told.
    if (reader->read_to_end().damaged()) return tell_damage(*reader, options.database);
    StandardOutput out;
    out.write(counted(result.written, "picture", "pictures") + " written into " +
              escape_controls(options.folder) + " (" + std::to_string(result.transparent) +
              " with transparency)" + (result.sheet_written ? ", contact sheet index.png" : "") +
              "\n");
    return out.finish(result.ok() ? kExitDone : kExitFailed);
}

// The problems of a listing that was written (status 0): the damaged code, then the tail.
int told_problems(int status, const std::string& path, const ScenarioTotals& totals,
                  const std::string& tail, const char* where) {
    if (status != kExitDone) return status;
    if (totals.problems > 0) report_problem(path, damaged_code_text(totals.problems) + where);
    if (!tail.empty()) report_problem(path, tail);
    return totals.problems == 0 && tail.empty() ? kExitDone : kExitFailed;
}

int run_disasm(const ReadBackOptions& options) {
    StandardOutput out;
    StandardOutput* json = options.json ? &out : nullptr;
    const std::unique_ptr<PdbReader> reader =
        open_database(options.database, ExpectedDatabase::scenario);
    if (!reader->state().ok())
        return tell_damage(*reader, options.database, json, write_damaged_scenario_json);
    const PdbFile& database = reader->state().file;
    const ScenarioLayout layout = scenario_layout(database);
    // The code records refer to the text records after them: both are read before the listing.
    keep_scenario_records(*reader, layout);
    if (reader->read_to_end().damaged())
        return tell_damage(*reader, options.database, json, write_damaged_scenario_json);
    ShiftJisToUtf8 converter;
    if (!converter.available()) {
        report_problem(options.database, "this system cannot convert Shift_JIS (CP932) to UTF-8");
        return kExitFailed;
    }
    if (options.json) {
        JsonWriter writer = json_output(out);
        const ScenarioTotals totals =
            write_scenario_json(database, layout, options.database, converter, writer);
        writer.finish();
        return told_problems(out.finish(kExitDone), options.database, totals,
                             tail_problem(database, layout), "");
    }
    out.write(format_text("; %s: \"%s\", %zu code records, %zu text records and the tail\n",
                          options.database.c_str(), field_text(database.header.name).c_str(),
                          layout.code_records, layout.text_records));
    ScenarioTotals totals;
    // Once a write has failed, the rest of the listing would go nowhere.
    for (size_t i = 0; i < layout.code_records && out.error == 0; ++i) {
        out.write(list_code_record(database, layout, i, converter, totals));
    }
    if (out.error != 0) return out.finish(kExitDone);
    add_text_record_counts(database, layout, totals);
    out.write(format_text(
        "\n; %zu instructions, %zu jumps, %zu texts, %zu text references (%zu marked)\n",
        totals.instructions, totals.jumps, totals.texts, totals.references, totals.marked));
    return told_problems(out.finish(kExitDone), options.database, totals,
                         tail_problem(database, layout), " (marked <...> in the listing)");
}

int run_command(const CliOptions& options, bool interactive, WriteGate& gate) {
    switch (options.command) {
        case CliCommand::inspect:
            return run_inspect(options.read_back);
        case CliCommand::preview:
            return run_preview(options.read_back, interactive, gate);
        case CliCommand::disasm:
            return run_disasm(options.read_back);
        default:
            return kExitUsage;
    }
}

}  // namespace

// The command runs on a thread of its own while this one waits for stop requests. A stop
// ends the process once no file is being written: what the command has not written yet it
// never begins, and it has nothing else to finish. A stop once the last file has been begun
// comes too late to change the run, which ends as it would have.
int run_read_back(const CliOptions& options, bool interactive) {
    StopEvents events;
    if (events.stop_pending()) return kExitCancelled;
    WriteGate gate;
    int status = kExitFailed;
    // Memory that runs out ends the command with its message, never the process with an
    // abort; whatever was written stays.
    const auto body = [&] {
        try {
            status = run_command(options, interactive, gate);
        } catch (const std::bad_alloc&) {
            report_problem(options.read_back.database, kReadBackOutOfMemory);
            status = kExitFailed;
        }
        events.notify_job_finished();
    };
    try {
        SizedThread command(kWorkerThreadStack, body);
        events.wait_for_job([&gate] {
            // Once the last file is begun, the run has all it would write: it ends as it
            // ends.
            if (gate.close()) std::_Exit(kExitCancelled);
        });
    } catch (const std::system_error&) {
        body();  // no thread to be had: the command runs here, without the stop
    }
    return status;
}

}  // namespace morvick
