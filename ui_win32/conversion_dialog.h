#pragma once

#include <windows.h>

#include "job/conversion_job.h"
#include "ui_win32/app_context.h"
#include "ui_win32/panel_reporter.h"

namespace morvick {

// The conversion dialog's state beyond its controls: the job with its reporter, and the
// control that had the focus when the window was last deactivated.
struct ConversionPanel {
    explicit ConversionPanel(AppContext& context);

    AppContext& app;
    PanelReporter reporter;
    ConversionJob job;
    HWND kept_focus = nullptr;
};

// Creates dialog 101 as a modeless child of the main window and stores its handle.
HWND create_conversion_dialog(ConversionPanel& panel);

// Stops a running job and waits until its worker has ended, carrying out the worker's calls
// into this thread meanwhile (they do nothing once the window closes).
void stop_job_and_wait(ConversionPanel& panel);

}  // namespace morvick
