#include "ui/main_window.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

#include "frontend/home_page.h"
#include "ui/about_box.h"
#include "ui/app_icon.h"
#include "ui/conversion_panel.h"
#include "ui/qt_text.h"

namespace morvick {

// The home page address, or the installed README with the desktop's viewer for its kind.
static void open_home_page(const AppContext& context) {
    const std::optional<HomePageTarget> target = home_page_target(
        context.home_page_address, context.program_path, context.path_rules,
        [](const std::string& path) { return QFileInfo(from_utf8(path)).isFile(); });
    if (!target) return;
    const QString location = from_utf8(target->location);
    QDesktopServices::openUrl(target->is_local_file ? QUrl::fromLocalFile(location)
                                                    : QUrl(location));
}

MainWindow::MainWindow(const AppContext& context, FolderChoosers choosers)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      context_(context) {
    setObjectName(from_utf8(kMainWindowClass));
    setWindowTitle(from_utf8(kMainWindowTitle));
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
    QMenu* popup = nullptr;
    std::string_view popup_text;
    for (const MenuEntry& entry : kMainMenu) {
        if (!popup || entry.popup != popup_text) {
            popup = menuBar()->addMenu(from_utf8(entry.popup));
            popup_text = entry.popup;
        }
        if (!entry.command) {
            popup->addSeparator();
            continue;
        }
        const MenuCommand command = *entry.command;
        QAction* action = popup->addAction(from_utf8(entry.text));
        action->setData(static_cast<int>(command));
        connect(action, &QAction::triggered, this, [this, command] { run_command(command); });
    }
}

QAction* MainWindow::command(MenuCommand command) const {
    for (QAction* action : menuBar()->findChildren<QAction*>()) {
        if (!action->isSeparator() && action->menu() == nullptr &&
            action->data() == QVariant(static_cast<int>(command))) {
            return action;
        }
    }
    return nullptr;
}

void MainWindow::run_command(MenuCommand command) {
    switch (command) {
        case MenuCommand::exit:
            close();
            break;
        case MenuCommand::home_page:
            // Whether a browser or a viewer could be started is not reported.
            open_home_page(context_);
            break;
        case MenuCommand::about: {
            AboutBox box(context_.cpu, this);
            box.exec();
            take_back_keyboard(this);
            break;
        }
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
