// morvick: the desktop window of the converter. It takes no arguments: every start begins
// from the dialog's defaults.
#include <QApplication>

#include "platform/heap_arenas.h"
#include "ui/app_context.h"
#include "ui/app_icon.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
    // Before the toolkit starts any thread of its own.
    morvick::share_heap_arenas();
    // Only the program's own name goes to the toolkit; the arguments are ignored.
    int toolkit_argc = argc > 0 ? 1 : 0;
    QApplication app(toolkit_argc, argv);
    QApplication::setApplicationName(QStringLiteral("morvick"));
    QApplication::setDesktopFileName(QStringLiteral("morvick"));
    QApplication::setWindowIcon(morvick::application_icon());
    const morvick::AppContext context = morvick::make_app_context();
    morvick::MainWindow window(context);
    window.show();
    QApplication::exec();
    return 0;
}
