#pragma once

#include <atomic>
#include <functional>

#include "job/job_reporter.h"
#include "ui_win32/app_context.h"

namespace morvick {

// Sent by the worker to the conversion dialog; the last parameter points at the action to
// carry out on the window's thread.
inline constexpr UINT kRunOnWindowThread = WM_APP + 1;

// The job's reporter on the conversion dialog. A call from the worker is sent to the dialog
// and carried out on the window's thread, returning when it is done there; a call on that
// thread itself (the start refusal) is carried out directly. Once the window closes the
// calls do nothing, so a worker that is winding down shows nothing more.
class PanelReporter : public JobReporter {
  public:
    explicit PanelReporter(const AppContext& app) : app_(app) {}

    void job_started() override;
    void set_progress(int32_t per_mille) override;
    void set_status(std::string_view text) override;
    void show_message(const Message& message) override;
    using JobReporter::show_message;
    void job_finished() override;

    // From now on the calls do nothing.
    void close() { closing_.store(true); }
    bool closing() const { return closing_.load(); }

  private:
    void on_window_thread(const std::function<void()>& action);

    const AppContext& app_;
    std::atomic<bool> closing_{false};
};

// Carries out a kRunOnWindowThread message on the dialog.
void run_sent_action(LPARAM action);

}  // namespace morvick
