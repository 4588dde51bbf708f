#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "job/job_reporter.h"

namespace morvick {

// Records every reporter call as one line of text, in order.
class RecordingReporter : public JobReporter {
  public:
    void job_started() override { add("started"); }
    void set_progress(int32_t per_mille) override { add("progress " + std::to_string(per_mille)); }
    void set_status(std::string_view text) override { add("status " + std::string(text)); }
    void show_message(std::string_view text, std::string_view caption) override {
        add("message " + std::string(caption) + ": " + std::string(text));
    }
    using JobReporter::show_message;
    void job_finished() override { add("finished"); }

    std::vector<std::string> calls() {
        std::lock_guard guard(lock_);
        return calls_;
    }

  private:
    void add(std::string line) {
        std::lock_guard guard(lock_);
        calls_.push_back(std::move(line));
    }
    std::mutex lock_;
    std::vector<std::string> calls_;
};

}  // namespace morvick
