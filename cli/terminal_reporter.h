#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "job/job_reporter.h"

namespace morvick {

// The job's reporter on a terminal: one progress line on stderr that redraws itself (only
// when stderr is a terminal), and every message as one line "morvick: TEXT", not waiting.
class TerminalReporter : public JobReporter {
  public:
    explicit TerminalReporter(std::FILE* out, bool interactive);

    void job_started() override;
    void set_progress(int32_t per_mille) override;
    void set_status(std::string_view text) override;
    void show_message(std::string_view text, std::string_view caption) override;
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
};

}  // namespace morvick
