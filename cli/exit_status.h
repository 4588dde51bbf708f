#pragma once

#include "job/conversion_job.h"
#include "job/conversion_outcome.h"

namespace morvick {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitCancelled = 130;

// The exit status of a start that did not lead to a run.
inline int exit_status_of_start(StartResult start) {
    return start == StartResult::refused ? kExitUsage : kExitFailed;
}

// The exit status of a run: 130 when a stop left a database unwritten, 1 when a conversion
// failed, otherwise 0 (every database asked for was written).
inline int exit_status_of_run(const RunOutcome& outcome) {
    if (outcome.any(ConversionOutcome::cancelled)) return kExitCancelled;
    if (outcome.any_failure()) return kExitFailed;
    return kExitDone;
}

}  // namespace morvick
