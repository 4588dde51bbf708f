/*
 * Builds the report lines for the databases a run wrote: each conversion's outcome decides whether
 * its file is listed, and the size comes from opening that file again.
 */
#include "cli/written_databases.h"

#include <optional>

#include "platform/file_access.h"

namespace morvick {

namespace {

// The line of one database; its size as the file holds it now.
std::string database_line(std::string_view output_folder, std::string_view file) {
    const std::string path = output_path(output_folder, file);
    std::string line = "  " + path;
    const std::optional<InputFile> database = open_for_read(path);
    // A database that cannot be opened still gets its line, with the path alone.
    if (database) line += ": " + grouped_count(file_size(*database)) + " bytes";
    return line + "\n";
}

}  // namespace

std::string grouped_count(uint64_t count) {
    const std::string digits = std::to_string(count);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        // For 438686, three digits remain at i = 3, so the comma goes there; i > 0 keeps 123 from
        // becoming ",123".
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

std::string written_databases_text(std::string_view output_folder, const RunOutcome& outcome,
                                   const ConversionFiles& files) {
    std::string text;
    if (outcome.scenario == ConversionOutcome::written) {
        text += database_line(output_folder, files.scenario);
    }
    if (outcome.images == ConversionOutcome::written) {
        text += database_line(output_folder, files.images);
    }
    return text;
}

}  // namespace morvick
