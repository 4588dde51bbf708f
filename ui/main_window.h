#pragma once

#include <QMainWindow>

#include "ui/app_context.h"
#include "ui/folder_choosers.h"

class QAction;

namespace morvick {

class ConversionPanel;

// Command numbers of menu 104; each action carries its number as data and in its object
// name ("id40002").
enum MenuCommand : int {
    kExitCommand = 40002,
    kHomePageCommand = 40023,
    kAboutCommand = 103,
};

inline constexpr const char* kMainWindowTitle = "PalmQRV converter";

// The address the HomePage command opens; a build setting.
QString home_page_address();

// The application window: menu 104 above the conversion panel, which fills the rest of the
// window exactly. It can be moved and minimised, not resized or maximised.
class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit MainWindow(const AppContext& context,
                        FolderChoosers choosers = system_folder_choosers());

    ConversionPanel* conversion_panel() const { return panel_; }
    QAction* command(int number) const;
    void run_command(int number);

  protected:
    // A running job is asked to stop and waited for before the window goes.
    void closeEvent(QCloseEvent* event) override;

  private:
    void create_menu();

    const AppContext& context_;
    ConversionPanel* panel_ = nullptr;
};

}  // namespace morvick
