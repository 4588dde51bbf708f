// morvick.exe: the converter's window on Windows. It takes no settings from its arguments:
// every start begins from the dialog's defaults. --help and --version print on the console of
// the program that started it (or where its output is redirected) and exit without opening
// the window; with no console to print on, a message box shows the text.
#include <windows.h>

#include <cstdio>
#include <string>

#include "frontend/window_options.h"
#include "platform/console.h"
#include "platform/wide_text_win32.h"
#include "ui_win32/main_window.h"
#include "ui_win32/parent_console.h"

namespace {

// The help or the version where the caller sees it; 1 when it cannot be shown.
int show_and_exit(const std::string& text) {
    if (!morvick::use_parent_console()) {
        return MessageBoxW(nullptr, morvick::wide_from_utf8(text).c_str(), L"morvick",
                           MB_OK | MB_ICONINFORMATION) != 0
                   ? 0
                   : 1;
    }
    if (morvick::write_text(stdout, text) && std::fflush(stdout) == 0) return 0;
    std::fputs("morvick: standard output cannot be written\n", stderr);
    return 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*command_line*/,
                   int /*show*/) {
    switch (morvick::window_start(morvick::program_arguments(0, nullptr))) {
        case morvick::WindowStart::help:
            return show_and_exit(
                morvick::program_help(morvick::window_program_doc(MORVICK_VERSION)));
        case morvick::WindowStart::version:
            return show_and_exit(std::string("morvick ") + MORVICK_VERSION + "\n");
        case morvick::WindowStart::open_window:
            break;
    }
    morvick::AppContext app;
    morvick::ConversionPanel panel(app);
    if (!morvick::create_main_window(panel, instance)) return 0;
    morvick::run_message_loop(app);
    // The window waited for any job when it closed; this only joins the ended worker.
    morvick::wait_for_worker(panel.job);
    return 0;
}
