#include "cli/read_back_commands.h"

#include <cstdio>
#include <string>

#include "cli/exit_status.h"
#include "cli/standard_output.h"
#include "cli/terminal_reporter.h"
#include "inspect/contact_sheet.h"
#include "inspect/database_report.h"
#include "inspect/handheld_text.h"
#include "inspect/image_preview.h"
#include "inspect/pdb_reader.h"
#include "inspect/scenario_listing.h"
#include "inspect/text_format.h"
#include "platform/console.h"

namespace morvick {

namespace {

// Both through the console layer: a Windows console shows the Japanese texts whatever its
// code page, a redirected stream gets UTF-8.
void report_problem(const std::string& path, const std::string& problem) {
    write_text(stderr, "morvick: " + path + ": " + problem + "\n");
}

// The database, or nothing after its problem, and what the system said of it, have been
// reported. json, when given, receives the document of a file that is not a database.
std::optional<PdbFile> read_database(const std::string& path, StandardOutput* json = nullptr) {
    PdbRead read = read_pdb_file(path);
    if (!read.ok()) {
        if (json) json->write(damaged_report_json(path, read.problem, read.system.reason));
        report_problem(path, read.problem);
        if (!read.system.empty()) write_text(stderr, "  " + read.system.text() + "\n");
        return std::nullopt;
    }
    return std::move(read.file);
}

int run_inspect(const ReadBackOptions& options) {
    StandardOutput out;
    const std::optional<PdbFile> database =
        read_database(options.database, options.json ? &out : nullptr);
    if (!database) return out.finish(kExitFailed);
    const InspectReport report = inspect_database(*database, options.database);
    out.write(options.json ? report_json(report) : report_text(report));
    const int status = out.finish(kExitDone);
    for (const std::string& problem : report.problems) report_problem(options.database, problem);
    return report.problems.empty() ? status : kExitFailed;
}

bool check_type(const PdbFile& database, const std::string& path, std::string_view type,
                const char* what) {
    const std::string found = field_text(database.header.type);
    if (found == type && !database.resources) return true;
    report_problem(path, "not " + std::string(what) + " (its type is \"" + found + "\", not \"" +
                             std::string(type) + "\")");
    return false;
}

int run_preview(const ReadBackOptions& options, bool interactive) {
    const std::optional<PdbFile> database = read_database(options.database);
    if (!database) return kExitFailed;
    if (!check_type(*database, options.database, kImageDatabaseType, "an image database")) {
        return kExitFailed;
    }
    TerminalReporter progress(stderr, interactive);
    PreviewOptions preview;
    preview.folder = options.folder;
    preview.alpha = options.alpha;
    preview.threads = options.threads;
    preview.title = contact_sheet_title(*database, options.database);
    preview.progress = [&progress](size_t done, size_t total) {
        progress.set_progress(static_cast<int32_t>(done * 1000 / total));
        progress.set_piece_status(std::to_string(done), {"picture", total});
    };
    const PreviewResult result = preview_images(*database, preview);
    progress.job_finished();  // clears the progress line
    if (!result.folder_problem.empty()) {
        report_problem(options.database, result.folder_problem);
        return kExitFailed;
    }
    for (const PreviewFailure& failure : result.failures) {
        report_problem(options.database,
                       "record " + std::to_string(failure.record) + " " + failure.what);
    }
    if (!result.sheet_written) {
        report_problem(options.database,
                       "the contact sheet cannot be written into " + options.folder);
    }
    StandardOutput out;
    out.write(counted(result.written, "picture", "pictures") + " written into " + options.folder +
              " (" + std::to_string(result.transparent) + " with transparency)" +
              (result.sheet_written ? ", contact sheet index.png" : "") + "\n");
    return out.finish(result.ok() ? kExitDone : kExitFailed);
}

int run_disasm(const ReadBackOptions& options) {
    const std::optional<PdbFile> database = read_database(options.database);
    if (!database) return kExitFailed;
    if (!check_type(*database, options.database, kScenarioType, "a scenario database")) {
        return kExitFailed;
    }
    const ScenarioLayout layout = scenario_layout(*database);
    if (!layout.ok()) {
        report_problem(options.database, layout.problem);
        return kExitFailed;
    }
    ShiftJisToUtf8 converter;
    if (!converter.available()) {
        report_problem(options.database, "this system cannot convert Shift_JIS (CP932) to UTF-8");
        return kExitFailed;
    }
    StandardOutput out;
    if (options.json) {
        out.write(scenario_json(*database, layout, options.database, converter));
        const int status = out.finish(kExitDone);
        const ScenarioTotals totals = scenario_totals(*database, layout);
        if (totals.problems == 0 || status != kExitDone) return status;
        report_problem(options.database, damaged_code_text(totals.problems));
        return kExitFailed;
    }
    out.write(format_text("; %s: \"%s\", %zu code records, %zu text records and the tail\n",
                          options.database.c_str(), field_text(database->header.name).c_str(),
                          layout.code_records, layout.text_records));
    ScenarioTotals totals;
    // Once a write has failed, the rest of the listing would go nowhere.
    for (size_t i = 0; i < layout.code_records && out.error == 0; ++i) {
        out.write(list_code_record(*database, layout, i, converter, totals));
    }
    if (out.error != 0) return out.finish(kExitDone);
    add_text_record_counts(*database, layout, totals);
    out.write(format_text(
        "\n; %zu instructions, %zu jumps, %zu texts, %zu text references (%zu marked)\n",
        totals.instructions, totals.jumps, totals.texts, totals.references, totals.marked));
    const int status = out.finish(kExitDone);
    if (totals.problems == 0 || status != kExitDone) return status;
    report_problem(options.database,
                   damaged_code_text(totals.problems) + " (marked <...> in the listing)");
    return kExitFailed;
}

}  // namespace

int run_read_back(const CliOptions& options, bool interactive) {
    switch (options.command) {
        case CliCommand::inspect:
            return run_inspect(options.read_back);
        case CliCommand::preview:
            return run_preview(options.read_back, interactive);
        case CliCommand::disasm:
            return run_disasm(options.read_back);
        default:
            return kExitUsage;
    }
}

}  // namespace morvick
