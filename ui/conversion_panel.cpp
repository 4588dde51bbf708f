#include "ui/conversion_panel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <thread>

#include "app/standard_conversions.h"
#include "frontend/selector_entries.h"
#include "frontend/split_path.h"
#include "job/progress_text.h"
#include "platform/default_folders.h"
#include "ui/default_output_folder.h"
#include "ui/qt_text.h"

namespace morvick {

// The widest text the percent display shows: that of a finished run.
static QString widest_percent_text() {
    constexpr int32_t kAllDone = 1000;  // per mille
    return from_utf8(progress_display(kAllDone).percent_text);
}

// Shows a folder in its field from the beginning, as an edit field shows new text.
static void show_folder(QLineEdit* field, const std::string& folder) {
    field->setText(from_utf8(folder));
    field->setCursorPosition(0);
}

// The first bytes of a UTF-8 text, at most limit of them, without cutting a character.
static std::string utf8_prefix(const QString& text, size_t limit) {
    std::string bytes = text.toStdString();
    if (bytes.size() <= limit) return bytes;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
    bytes.resize(end);
    return bytes;
}

ConversionPanel::ConversionPanel(const AppContext& context, FolderChoosers choosers,
                                 QWidget* parent)
    : QWidget(parent),
      choosers_(std::move(choosers)),
      path_rules_(context.path_rules),
      reporter_(*this),
      job_(reporter_, standard_conversions()) {
    setFont(dialog_font());
    units_ = dialog_base_units(font());
    setAcceptDrops(true);
    create_controls();
    init_conversion_panel(context);
}

ConversionPanel::~ConversionPanel() {
    finish_worker();
}

template <typename Control>
Control* ConversionPanel::add(PanelRole role, Control* control) {
    control->setGeometry(map_dialog_rect(units_, panel_control(role).rect));
    controls_[role_index(role)] = control;
    return control;
}

static QString initial_text(PanelRole role) {
    return from_utf8(panel_control(role).text);
}

static QLabel* make_label(QWidget* parent, PanelRole role, Qt::Alignment alignment) {
    auto* label = new QLabel(initial_text(role), parent);
    label->setAlignment(alignment);
    return label;
}

static QFrame* make_rule(QWidget* parent) {
    auto* rule = new QFrame(parent);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    return rule;
}

// A folder field only shows the folder a run will use: the folders change through the browse
// buttons alone, so typed text, which would never be used, cannot be entered. The field keeps
// the focus, the selection and copying.
static QLineEdit* make_folder_field(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setReadOnly(true);
    // A drop goes to the panel, which ignores it, instead of being typed into the field.
    field->setAcceptDrops(false);
    return field;
}

// A browse button: while it has the focus, Enter presses it.
static QPushButton* make_browse_button(QWidget* parent, PanelRole role) {
    auto* button = new QPushButton(initial_text(role), parent);
    button->setAutoDefault(true);
    return button;
}

// The start/stop button is the default button, always drawn so; Enter anywhere else in the
// panel presses it.
static QPushButton* make_default_button(QWidget* parent, PanelRole role) {
    auto* button = new QPushButton(initial_text(role), parent);
    button->setAutoDefault(false);
    button->setDefault(true);
    return button;
}

static QProgressBar* make_progress_bar(QWidget* parent, PanelRole role) {
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setAccessibleName(initial_text(role));
    return bar;
}

void ConversionPanel::create_controls() {
    const Qt::Alignment left_centred = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment right_centred = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment left_top = Qt::AlignLeft | Qt::AlignTop;
    using enum PanelRole;

    // In creation order, so that the group box stays behind the selectors it frames.
    start_stop_ = add(start_stop_button, make_default_button(this, start_stop_button));
    add(top_rule, make_rule(this));
    add(game_folder_label, make_label(this, game_folder_label, left_centred));
    game_field_ = add(game_folder_field, make_folder_field(this));
    auto* game_browse = add(game_browse_button, make_browse_button(this, game_browse_button));
    add(output_folder_label, make_label(this, output_folder_label, left_top));
    output_field_ = add(output_folder_field, make_folder_field(this));
    auto* output_browse = add(output_browse_button, make_browse_button(this, output_browse_button));
    add(settings_group, new QGroupBox(initial_text(settings_group), this));
    add(resolution_label, make_label(this, resolution_label, right_centred));
    resolution_ = add(resolution_selector, new QComboBox(this));
    add(file_label, make_label(this, file_label, right_centred));
    files_ = add(file_selector, new QComboBox(this));
    status_ = add(status_line, make_label(this, status_line, left_top));
    add(status_rule, make_rule(this));
    progress_ = add(progress_bar, make_progress_bar(this, progress_bar));
    percent_ = add(percent_text, make_label(this, percent_text, right_centred));

    fit_percent_text();

    for (size_t i = 0; i + 1 < kPanelTabStops.size(); ++i) {
        setTabOrder(control(kPanelTabStops[i]), control(kPanelTabStops[i + 1]));
    }
    for (const PanelControl& entry : kPanelControls) {
        if (std::find(kPanelTabStops.begin(), kPanelTabStops.end(), entry.role) ==
            kPanelTabStops.end()) {
            control(entry.role)->setFocusPolicy(Qt::NoFocus);
        }
    }

    setFixedSize(
        map_dialog_rect(units_, 0, 0, kConversionPanelWidth, kConversionPanelHeight).size());

    connect(start_stop_, &QPushButton::clicked, this, [this] { press_start_stop(); });
    connect(game_browse, &QPushButton::clicked, this, [this] { choose_game_folder(); });
    connect(output_browse, &QPushButton::clicked, this, [this] { choose_output_folder(); });
}

void ConversionPanel::fit_percent_text() {
    // The 18 units of the percent text were measured for a narrower face: with a wider one
    // "100.0%" would lose its first digit. The text then keeps its right edge and grows to the
    // left, and the bar ends where the text begins.
    const int needed = percent_->fontMetrics().horizontalAdvance(widest_percent_text()) + 2;
    const QRect text = percent_->geometry();
    if (needed <= text.width()) return;
    const int left = text.right() + 1 - needed;
    percent_->setGeometry(left, text.y(), needed, text.height());
    const QRect bar = progress_->geometry();
    progress_->resize(std::max(0, left - bar.x()), bar.height());
}

void ConversionPanel::fit_selectors() {
    // The 95 units of a selector's height are its opened list; the closed box keeps the
    // style's height. The 100 units of its width were measured for a narrower face: with a
    // wider one the closed box would cut the ends of the monochrome entries. The boxes then
    // keep their left edges and grow to the right, together, until the widest entry fits.
    int width = 0;
    for (QComboBox* selector : {resolution_, files_}) {
        selector->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        width = std::max({width, selector->width(), selector->sizeHint().width()});
    }
    for (QComboBox* selector : {resolution_, files_}) {
        selector->resize(width, selector->sizeHint().height());
    }
}

void ConversionPanel::init_conversion_panel(const AppContext& context) {
    resolution_->clear();
    for (const SelectorEntry& entry : kResolutionEntries) {
        resolution_->addItem(from_utf8(entry.text), entry.value);
    }
    resolution_->setCurrentIndex(kInitialResolutionIndex);
    files_->clear();
    for (const SelectorEntry& entry : kFileEntries) {
        files_->addItem(from_utf8(entry.text), entry.value);
    }
    files_->setCurrentIndex(kInitialFileIndex);
    fit_selectors();
    progress_->setRange(0, 100);
    progress_->setValue(0);

    job_.settings.game_folder = default_game_folder();
    show_folder(game_field_, job_.settings.game_folder);
    job_.settings.output_folder = default_output_folder(context.program_path, context.home_folder,
                                                        path_rules_, &folder_is_writable);
    show_folder(output_field_, job_.settings.output_folder);

    // The first tab stop has the focus.
    start_stop_->setFocus(Qt::OtherFocusReason);
}

void ConversionPanel::press_start_stop() {
    // While a job runs the selections are not stored: the press only asks the job to stop.
    const OutputMode output_mode = output_mode_of_value(resolution_->currentData().toInt());
    const int32_t file_selection = files_->currentData().toInt();
    start_or_cancel(job_, output_mode, file_selection, reporter_);
}

void ConversionPanel::choose_game_folder() {
    // The folders never change under a running worker.
    if (job_.busy()) return;
    std::string chosen_file = job_.settings.game_folder + kGameFileName;
    if (std::optional<std::string> file = choosers_.open_game_file(this, chosen_file)) {
        chosen_file = *file;
    }
    // After a cancel this is the initial file name, whose folder is the folder as it was.
    job_.settings.game_folder = folder_of(chosen_file, path_rules_);
    show_folder(game_field_, job_.settings.game_folder);
}

void ConversionPanel::choose_output_folder() {
    if (job_.busy()) return;
    const std::string initial_folder =
        utf8_prefix(output_field_->text(), path_rules_.max_path_text);
    if (std::optional<std::string> folder = choosers_.choose_folder(this, initial_folder)) {
        job_.settings.output_folder = *folder;
    }
    // Also after a cancel, so that the field always shows the folder a run will use.
    show_folder(output_field_, job_.settings.output_folder);
}

void ConversionPanel::enter_running_state() {
    setCursor(Qt::WaitCursor);
    for (PanelRole role : kRunLockedControls) control(role)->setEnabled(false);
    start_stop_->setText(from_utf8(kStopText));
}

void ConversionPanel::leave_running_state() {
    for (PanelRole role : kRunLockedControls) control(role)->setEnabled(true);
    start_stop_->setText(from_utf8(kStartText));
    setCursor(Qt::ArrowCursor);
}

void ConversionPanel::show_progress(int32_t per_mille) {
    const ProgressDisplay display = progress_display(per_mille);
    progress_->setValue(
        std::clamp(display.bar_position, progress_->minimum(), progress_->maximum()));
    percent_->setText(QString::fromStdString(display.percent_text));
}

void ConversionPanel::show_status(const QString& text) {
    status_->setText(text);
}

void ConversionPanel::show_message_box(const QString& text, const QString& caption,
                                       MessageSource source) {
    // The image coder's own message belongs to the main window, every other to this panel.
    QWidget* owner = source == MessageSource::record_coder ? window() : this;
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    open_boxes_.push_back(&box);
    box.exec();
    open_boxes_.erase(std::find(open_boxes_.begin(), open_boxes_.end(), &box));
}

void ConversionPanel::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool plain = event->modifiers() == Qt::NoModifier ||
                       (event->key() == Qt::Key_Enter && event->modifiers() == Qt::KeypadModifier);
    if (enter && plain) {
        // Reaches here from the fields and selectors, which leave Enter to the panel.
        start_stop_->click();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) return;
    QWidget::keyPressEvent(event);
}

void ConversionPanel::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ConversionPanel::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ConversionPanel::dropEvent(QDropEvent* event) {
    // Taken and let go: a drop has no effect on the folders or the run.
    event->acceptProposedAction();
}

bool ConversionPanel::prepare_to_close() {
    if (!job_.busy()) {
        wait_for_worker(job_);
        return true;
    }
    closing_.store(true);
    request_cancel(job_);
    for (QMessageBox* box : open_boxes_) box->done(QMessageBox::Ok);
    if (!open_boxes_.empty()) return false;
    finish_worker();
    return true;
}

void ConversionPanel::finish_worker() {
    closing_.store(true);
    request_cancel(job_);
    // The worker may be waiting for a call into this thread; carry such calls out (they do
    // nothing now) until it has left its conversion at the next piece boundary.
    while (job_.busy()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    wait_for_worker(job_);
}

}  // namespace morvick
