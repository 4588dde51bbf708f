#include "ui/main_window.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

#include "ui/about_box.h"
#include "ui/app_icon.h"
#include "ui/conversion_panel.h"
#include "ui/dialog_units.h"

#ifndef MORVICK_HOME_PAGE
#error "MORVICK_HOME_PAGE must name the home page address"
#endif

namespace morvick {

QString home_page_address() {
    return QString::fromUtf8(MORVICK_HOME_PAGE);
}

MainWindow::MainWindow(const AppContext& context, FolderChoosers choosers)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      context_(context) {
    setObjectName(QStringLiteral("PalmQRVClass"));
    setWindowTitle(QString::fromUtf8(kMainWindowTitle));
    setWindowIcon(application_icon());
    create_menu();
    panel_ = new ConversionPanel(context, std::move(choosers), this);
    setCentralWidget(panel_);
    // The client area is the menu bar and the panel, nothing more; the desktop adds the
    // caption and the frame around it.
    const QSize panel = panel_->size();
    setFixedSize(panel.width(), panel.height() + menuBar()->sizeHint().height());
}

void MainWindow::create_menu() {
    auto add_command = [this](QMenu* menu, const char* text, int number) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setData(number);
        action->setObjectName(control_name(number));
        connect(action, &QAction::triggered, this, [this, number] { run_command(number); });
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    // "Alt+F4" is only the label: the key closes the window through the desktop.
    add_command(file, "E&xit\tAlt+F4", kExitCommand);
    QMenu* about = menuBar()->addMenu(QStringLiteral("&About"));
    add_command(about, "&HomePage...", kHomePageCommand);
    about->addSeparator();
    add_command(about, "&About...", kAboutCommand);
}

QAction* MainWindow::command(int number) const {
    return menuBar()->findChild<QAction*>(control_name(number));
}

void MainWindow::run_command(int number) {
    switch (number) {
        case kExitCommand:
            close();
            break;
        case kHomePageCommand:
            // Whether a browser could be started is not reported.
            QDesktopServices::openUrl(QUrl(home_page_address()));
            break;
        case kAboutCommand: {
            AboutBox box(context_.cpu, this);
            box.exec();
            break;
        }
        default:
            break;
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!panel_->prepare_to_close()) {
        // One of the panel's message boxes has just been dismissed but its event loop is
        // still below this call: close again once it has returned.
        event->ignore();
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    QMainWindow::closeEvent(event);
}

}  // namespace morvick
