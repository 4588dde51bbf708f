#pragma once

#include <functional>

#include "job/job_reporter.h"

namespace morvick {

class ConversionPanel;

// The job's reporter on the conversion panel. A call from the worker is carried out on the
// user-interface thread and returns when it is done there; a call made on the user-interface
// thread itself (the start refusal) is carried out directly. Once the window is closing the
// calls do nothing, so a worker that is winding down shows nothing more.
class PanelReporter : public JobReporter {
  public:
    explicit PanelReporter(ConversionPanel& panel) : panel_(panel) {}

    void job_started() override;
    void set_progress(int32_t per_mille) override;
    void set_status(std::string_view text) override;
    void show_message(const Message& message) override;
    using JobReporter::show_message;
    void job_finished() override;

  private:
    void on_ui_thread(const std::function<void()>& action);

    ConversionPanel& panel_;
};

}  // namespace morvick
