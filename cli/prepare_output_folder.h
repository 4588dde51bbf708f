#pragma once

#include <string>

#include "job/job_reporter.h"

namespace morvick {

inline constexpr std::string_view kOutputFolderNotMadeText = "the output folder could not be made";
inline constexpr std::string_view kOutputFolderNotWritableText =
    "the output folder could not be written";

// Before a run: makes the output folder, with the folders it is in, when it is missing, and
// checks that this process may write into it, so that a run is not spent on databases that
// could not be written. Otherwise shows why, with the folder and the system's reason, and
// returns false.
bool prepare_output_folder(const std::string& folder, JobReporter& reporter);

}  // namespace morvick
