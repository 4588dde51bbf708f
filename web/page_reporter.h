#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "job/job_reporter.h"

namespace morvick {

// The job's reporter on the web page. Every report becomes a call of the script's
// Module.morvickEvent on the module's own thread (the page's worker), which passes it on to
// the page; show_message then waits until the page's OK comes back through
// acknowledge_message. With a thread for the job, the job's thread waits; without one, the
// wait hands the worker's event loop back to the page's messages until the OK arrives, and so
// does each progress report, where a stop request can come in.
class PageReporter : public JobReporter {
  public:
    // waits_for_ok: false for the reporter of the start refusal, which runs on the worker's
    // own thread and must not hold its event loop; the page's box is modal all the same.
    explicit PageReporter(bool waits_for_ok) : waits_for_ok_(waits_for_ok) {}

    void job_started() override;
    void set_progress(int32_t per_mille) override;
    void set_status(std::string_view text) override;
    void show_message(const Message& message) override;
    using JobReporter::show_message;
    void job_finished() override;

    // The page's OK for the open message box.
    void acknowledge_message();

  private:
    bool waits_for_ok_;
    std::mutex lock_;
    std::condition_variable acknowledged_changed_;
    bool acknowledged_ = false;
};

}  // namespace morvick
