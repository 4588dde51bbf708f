#pragma once

#include <QMainWindow>

#include "frontend/menu_commands.h"
#include "frontend/window_resources.h"
#include "ui/app_context.h"
#include "ui/folder_choosers.h"

class QAction;

namespace morvick {

class ConversionPanel;

// The application window: the main menu above the conversion panel, which fills the rest of the
// window exactly. It can be moved and minimised, not resized or maximised.
class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit MainWindow(const AppContext& context,
                        FolderChoosers choosers = system_folder_choosers());

    ConversionPanel* conversion_panel() const { return panel_; }
    // The menu item of a command; each item carries its command's number as data.
    QAction* command(MenuCommand command) const;
    void run_command(MenuCommand command);

  protected:
    // A running job is asked to stop and waited for before the window goes.
    void closeEvent(QCloseEvent* event) override;

  private:
    void create_menu();

    const AppContext& context_;
    ConversionPanel* panel_ = nullptr;
};

}  // namespace morvick
