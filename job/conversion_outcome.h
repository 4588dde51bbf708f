#pragma once

#include <optional>

namespace morvick {

// How one conversion ended. Every outcome but `written` leaves its output as it was; the
// conversion has shown its own message for each failure.
enum class ConversionOutcome {
    written,             // the output database is complete under its name
    cancelled,           // a stop request came before the write decision
    archive_not_opened,  // the archive is missing or cannot be read as a file
    archive_damaged,     // the archive is not one the conversion can walk
    capacity_exceeded,   // the result would pass a limit of the database or its buffers
    output_not_written,  // the database could not be created or written completely
    out_of_memory,       // memory ran out; told, nothing written
};

inline bool is_failure(ConversionOutcome outcome) {
    return outcome != ConversionOutcome::written && outcome != ConversionOutcome::cancelled;
}

// The outcomes of the conversions a run performed; empty for one it did not run.
struct RunOutcome {
    std::optional<ConversionOutcome> scenario;
    std::optional<ConversionOutcome> images;

    bool any(ConversionOutcome outcome) const { return scenario == outcome || images == outcome; }
    bool any_failure() const {
        return (scenario && is_failure(*scenario)) || (images && is_failure(*images));
    }
};

}  // namespace morvick
