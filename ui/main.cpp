// morvick: the desktop window of the converter. It takes no settings from its arguments:
// every start begins from the dialog's defaults. --help and --version print and exit before
// the toolkit starts, so they need no display; without one, the window says so and exits
// with 1.
#include <QApplication>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "frontend/window_options.h"
#include "platform/console.h"
#include "platform/heap_arenas.h"
#include "ui/app_context.h"
#include "ui/app_icon.h"
#include "ui/display_start.h"
#include "ui/main_window.h"

namespace {

// The help or version on stdout; 1 with the reason on stderr when it cannot be written.
int print_and_exit(const std::string& text) {
    if (morvick::write_text(stdout, text) && std::fflush(stdout) == 0) return 0;
    std::perror("morvick: standard output");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = morvick::program_arguments(argc, argv);
    switch (morvick::window_start(args)) {
        case morvick::WindowStart::help:
            return print_and_exit(
                morvick::program_help(morvick::window_program_doc(MORVICK_VERSION)));
        case morvick::WindowStart::version:
            return print_and_exit(std::string("morvick ") + MORVICK_VERSION + "\n");
        case morvick::WindowStart::open_window:
            break;
    }
    // Before the toolkit starts any thread of its own.
    morvick::share_heap_arenas();
    // Only the program's own name goes to the toolkit; the arguments are ignored.
    int toolkit_argc = argc > 0 ? 1 : 0;
    std::optional<morvick::DisplayStartGuard> display_start(std::in_place);
    QApplication app(toolkit_argc, argv);
    display_start.reset();
    QApplication::setApplicationName(QStringLiteral("morvick"));
    QApplication::setDesktopFileName(QStringLiteral(MORVICK_APP_ID));
    QApplication::setWindowIcon(morvick::application_icon());
    const morvick::AppContext context = morvick::make_app_context();
    morvick::MainWindow window(context);
    window.show();
    QApplication::exec();
    return 0;
}
