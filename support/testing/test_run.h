#pragma once

#include <atomic>
#include <cstdint>

#include "job/conversion_context.h"
#include "support/testing/recording_reporter.h"

namespace morvick {

// What one conversion called directly by a test sees: settings, a recording reporter and a
// stop request the test may set.
struct TestRun {
    JobSettings settings;
    RecordingReporter reporter;
    std::atomic<int32_t> stop{0};

    ConversionContext context() { return {settings, reporter, stop}; }
};

}  // namespace morvick
