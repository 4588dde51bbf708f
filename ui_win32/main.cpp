// morvick.exe: the converter's window on Windows. It takes no arguments: every start begins
// from the dialog's defaults.
#include <windows.h>

#include "ui_win32/main_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*command_line*/,
                   int /*show*/) {
    morvick::AppContext app;
    morvick::ConversionPanel panel(app);
    if (!morvick::create_main_window(panel, instance)) return 0;
    morvick::run_message_loop(app);
    // The window waited for any job when it closed; this only joins the ended worker.
    morvick::wait_for_worker(panel.job);
    return 0;
}
