// morvick-screenshot WINDOW.png [ABOUT.png]: draws the main window as it looks at start, and
// optionally the About box, into PNG files. Without a display it uses the offscreen platform;
// the pictures hold the client area only, without the desktop's frame.
#include <QApplication>
#include <QPixmap>
#include <cstdio>

#include "ui/about_box.h"
#include "ui/app_context.h"
#include "ui/app_icon.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: morvick-screenshot WINDOW.png [ABOUT.png]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int toolkit_argc = 1;
    QApplication app(toolkit_argc, argv);
    QApplication::setWindowIcon(morvick::application_icon());
    const morvick::AppContext context = morvick::make_app_context();
    morvick::MainWindow window(context);
    window.show();
    QApplication::processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "morvick-screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc == 3) {
        morvick::AboutBox about(context.cpu, &window);
        about.show();
        QApplication::processEvents();
        if (!about.grab().save(QString::fromLocal8Bit(argv[2]))) {
            std::fprintf(stderr, "morvick-screenshot: cannot write %s\n", argv[2]);
            return 1;
        }
    }
    return 0;
}
