#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "job/job_reporter.h"

namespace morvick {

// The job's reporter on a terminal: one progress line on stderr that redraws itself (only
// when stderr is a terminal), and every message as one line "morvick: TEXT", not waiting.
// finished, when given, is called as the last step of job_finished.
class TerminalReporter : public JobReporter {
  public:
    TerminalReporter(std::FILE* out, bool interactive, std::function<void()> finished = {});

    void job_started() override;
    void set_progress(int32_t per_mille) override;
    void set_status(std::string_view text) override;
    void show_message(const Message& message) override;
    using JobReporter::show_message;
    void job_finished() override;

  private:
    void draw_progress_line();
    void clear_progress_line();

    std::mutex lock_;  // messages come from the worker and, for refusals, from main
    std::FILE* out_;
    bool interactive_;
    bool line_shown_ = false;
    int32_t per_mille_ = 0;
    std::string status_;
    std::function<void()> finished_;
};

}  // namespace morvick
