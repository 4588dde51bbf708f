#pragma once

#include "job/job_reporter.h"

namespace morvick {

// The reporter of a quiet run, for scripts: it passes on to the reporter under it only the
// failures and refusals, that is every message but the completion message, and the start and
// end of the job; no progress and no status.
class QuietReporter : public JobReporter {
  public:
    explicit QuietReporter(JobReporter& shown) : shown_(shown) {}

    void job_started() override { shown_.job_started(); }
    void set_progress(int32_t) override {}
    void set_status(std::string_view) override {}
    void set_piece_status(std::string_view, const PieceStatus&) override {}
    void show_message(const Message& message) override;
    using JobReporter::show_message;
    void job_finished() override { shown_.job_finished(); }

  private:
    JobReporter& shown_;
};

}  // namespace morvick
