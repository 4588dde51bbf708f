#pragma once

#include <atomic>

#include "job/job_reporter.h"

namespace morvick {

// A reporter that shows nothing: for benchmarks and fuzz targets, where only the work counts.
// It counts the messages, so that a run that complained is noticed.
class SilentReporter : public JobReporter {
  public:
    void job_started() override {}
    void set_progress(int32_t) override {}
    void set_status(std::string_view) override {}
    void show_message(const Message&) override { ++messages_; }
    using JobReporter::show_message;
    void job_finished() override {}

    int messages() const { return messages_.load(); }

  private:
    std::atomic<int> messages_{0};
};

}  // namespace morvick
