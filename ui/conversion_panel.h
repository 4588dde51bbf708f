#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <vector>

#include "frontend/panel_controls.h"
#include "frontend/panel_fit.h"
#include "job/conversion_job.h"
#include "ui/app_context.h"
#include "ui/dialog_units.h"
#include "ui/folder_choosers.h"
#include "ui/panel_reporter.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QProgressBar;
class QPushButton;

namespace morvick {

// Once a box or chooser of the window has closed, the window is made the active one again, so
// that the keyboard comes back to the control that had the focus before: not every desktop
// gives the activation back to the window a modal box belonged to.
void take_back_keyboard(QWidget* widget);

// The program's working surface: folders, selectors, the start/stop button and the progress
// display. It owns the application's one conversion job and is its reporter. It is a panel
// embedded in the main window, never a window of its own, and gives itself the keyboard of a
// dialog: Enter presses the start/stop button unless a browse button has the focus.
class ConversionPanel : public QWidget {
    Q_OBJECT

  public:
    ConversionPanel(const AppContext& context, FolderChoosers choosers, QWidget* parent = nullptr);
    ~ConversionPanel() override;

    ConversionJob& job() { return job_; }
    QWidget* control(PanelRole role) const { return controls_[role_index(role)]; }
    DialogBaseUnits base_units() const { return units_; }

    // Commands of the panel.
    void press_start_stop();
    void choose_game_folder();
    void choose_output_folder();

    // The reporter's operations, run on the user-interface thread.
    void enter_running_state();
    void leave_running_state();
    void show_progress(int32_t per_mille);
    void show_status(const QString& text);
    void show_message_box(const QString& text, const QString& caption, MessageSource source);

    // Called when the window closes: a running job is asked to stop and its worker is waited
    // for, so that the program never ends in the middle of writing a database. Returns false
    // when the close must be tried again later because one of this panel's message boxes is
    // still running its own event loop below the caller.
    bool prepare_to_close();
    bool closing() const { return closing_.load(); }

  protected:
    // Enter presses the default button. Escape, a dialog's cancel command, would end the
    // embedded panel for good and leave an empty main window that cannot get it back, so it
    // does nothing.
    void keyPressEvent(QKeyEvent* event) override;
    // Files dropped on the panel are accepted and ignored.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void create_controls();
    void fit_percent_text();
    void fit_selectors();
    void make_room_for_selectors(int layout_width);
    void open_layout_seam(const LayoutSeam& seam, int selector_layout_width);
    void init_conversion_panel(const AppContext& context);
    void finish_worker();

    FolderChoosers choosers_;
    PathRules path_rules_;
    DialogBaseUnits units_;
    PanelReporter reporter_;
    ConversionJob job_;
    std::atomic<bool> closing_{false};
    std::vector<QMessageBox*> open_boxes_;
    std::array<QWidget*, kPanelRoleCount> controls_{};

    QPushButton* start_stop_ = nullptr;
    QLineEdit* game_field_ = nullptr;
    QLineEdit* output_field_ = nullptr;
    QComboBox* resolution_ = nullptr;
    QComboBox* files_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* percent_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace morvick
