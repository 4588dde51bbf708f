#pragma once

#include <atomic>
#include <cstdint>

#include "job/job_reporter.h"
#include "job/job_settings.h"

namespace morvick {

// What a conversion sees of its job: the settings of the run, the reporter, and the stop
// request that the user interface may set at any time.
struct ConversionContext {
    const JobSettings& settings;
    JobReporter& reporter;
    const std::atomic<int32_t>& cancel_requested;
};

// The conversions' only yielding point, once per archive piece: gives up the rest of the
// time slice, then tells whether a stop was requested.
bool poll_cancel(const ConversionContext& context);

// Whether a stop was requested, without yielding: the last look before a write decision.
inline bool stop_requested(const ConversionContext& context) {
    return context.cancel_requested.load() != 0;
}

}  // namespace morvick
