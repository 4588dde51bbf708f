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

namespace morvick {

// Field 1002 gives the folder chooser at most this many bytes as its starting folder.
static constexpr int kMaxFolderText = 259;

static QString from_utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Shows a folder in its field from the beginning, as an edit field shows new text.
static void show_folder(QLineEdit* field, const std::string& folder) {
    field->setText(from_utf8(folder));
    field->setCursorPosition(0);
}

// The first bytes of a UTF-8 text, at most limit of them, without cutting a character.
static std::string utf8_prefix(const QString& text, int limit) {
    std::string bytes = text.toStdString();
    if (bytes.size() <= static_cast<size_t>(limit)) return bytes;
    size_t end = static_cast<size_t>(limit);
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
    bytes.resize(end);
    return bytes;
}

ConversionPanel::ConversionPanel(const AppContext& context, FolderChoosers choosers,
                                 QWidget* parent)
    : QWidget(parent),
      choosers_(std::move(choosers)),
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

void ConversionPanel::place(QWidget* widget, const char* name, int x, int y, int width,
                            int height) {
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(map_dialog_rect(units_, x, y, width, height));
}

static QLabel* make_label(QWidget* parent, const char* text, Qt::Alignment alignment) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setAlignment(alignment);
    return label;
}

static QFrame* make_rule(QWidget* parent) {
    auto* rule = new QFrame(parent);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    return rule;
}

static QLineEdit* make_folder_field(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    // A drop goes to the panel, which ignores it, instead of being typed into the field.
    field->setAcceptDrops(false);
    return field;
}

// A browse button: while it has the focus, Enter presses it.
static QPushButton* make_button(QWidget* parent, const char* text) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setAutoDefault(true);
    return button;
}

void ConversionPanel::create_controls() {
    const Qt::Alignment left_centred = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment right_centred = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment left_top = Qt::AlignLeft | Qt::AlignTop;

    // In tab order; later controls lie above earlier ones, so the group box stays behind
    // the selectors it frames. The start/stop button is the default button, always drawn so.
    start_stop_ = new QPushButton(QString::fromUtf8(kStartText), this);
    start_stop_->setAutoDefault(false);
    start_stop_->setDefault(true);
    place(start_stop_, "id1", 5, 135, 215, 20);
    place(make_rule(this), "top_rule", 0, 0, 222, 1);
    place(make_label(this, "MOORWREN VASTELINのインストールされているフォルダ", left_centred),
          "game_folder_label", 5, 10, 210, 10);
    game_field_ = make_folder_field(this);
    place(game_field_, "id1001", 5, 20, 185, 14);
    auto* game_browse = make_button(this, "参照");
    place(game_browse, "id1004", 195, 20, 25, 14);
    place(make_label(this, "PDBを出力するフォルダ", left_top), "output_folder_label", 5, 45, 210,
          10);
    output_field_ = make_folder_field(this);
    place(output_field_, "id1002", 5, 55, 185, 14);
    auto* output_browse = make_button(this, "参照");
    place(output_browse, "id1005", 195, 55, 25, 14);
    place(new QGroupBox(QString::fromUtf8("変換設定"), this), "settings_group", 5, 75, 215, 55);
    place(make_label(this, "解像度と色数", right_centred), "resolution_label", 20, 90, 40, 12);
    resolution_ = new QComboBox(this);
    place(resolution_, "id1006", 70, 90, 100, 95);
    place(make_label(this, "変換するファイル", right_centred), "file_label", 10, 110, 52, 12);
    files_ = new QComboBox(this);
    place(files_, "id1007", 70, 110, 100, 95);
    status_ = make_label(this, "", left_top);
    place(status_, "id1010", 5, 165, 215, 8);
    place(make_rule(this), "status_rule", 5, 160, 215, 1);
    progress_ = new QProgressBar(this);
    progress_->setTextVisible(false);
    progress_->setAccessibleName(QStringLiteral("Progress1"));
    place(progress_, "id1003", 5, 175, 195, 10);
    percent_ = make_label(this, "0.0%", right_centred);
    place(percent_, "id1008", 200, 175, 18, 10);

    fit_percent_text();

    // The 95 units of a selector are its opened list; the closed box keeps the style's height.
    for (QComboBox* selector : {resolution_, files_}) {
        selector->resize(selector->width(), selector->sizeHint().height());
    }

    QWidget* tab_stops[] = {start_stop_,   game_field_, game_browse, output_field_,
                            output_browse, resolution_, files_};
    for (size_t i = 0; i + 1 < std::size(tab_stops); ++i) {
        setTabOrder(tab_stops[i], tab_stops[i + 1]);
    }
    for (QWidget* child : findChildren<QWidget*>()) {
        if (!std::count(std::begin(tab_stops), std::end(tab_stops), child)) {
            child->setFocusPolicy(Qt::NoFocus);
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
    const int needed = percent_->fontMetrics().horizontalAdvance(QStringLiteral("100.0%")) + 2;
    const QRect text = percent_->geometry();
    if (needed <= text.width()) return;
    const int left = text.right() + 1 - needed;
    percent_->setGeometry(left, text.y(), needed, text.height());
    const QRect bar = progress_->geometry();
    progress_->resize(std::max(0, left - bar.x()), bar.height());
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
    progress_->setRange(0, 100);
    progress_->setValue(0);

    job_.settings.game_folder = default_game_folder();
    show_folder(game_field_, job_.settings.game_folder);
    job_.settings.output_folder =
        default_output_folder(context.program_path, context.home_folder, &folder_is_writable);
    show_folder(output_field_, job_.settings.output_folder);

    // The first tab stop has the focus.
    start_stop_->setFocus(Qt::OtherFocusReason);
}

QWidget* ConversionPanel::control(int id) const {
    return findChild<QWidget*>(control_name(id), Qt::FindDirectChildrenOnly);
}

void ConversionPanel::press_start_stop() {
    // While a job runs the selections are not stored: the press only asks the job to stop.
    const int32_t output_mode = resolution_->currentData().toInt();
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
    job_.settings.game_folder = folder_of(chosen_file, system_lead_byte_predicate());
    show_folder(game_field_, job_.settings.game_folder);
}

void ConversionPanel::choose_output_folder() {
    if (job_.busy()) return;
    const std::string initial_folder = utf8_prefix(output_field_->text(), kMaxFolderText);
    if (std::optional<std::string> folder = choosers_.choose_folder(this, initial_folder)) {
        job_.settings.output_folder = *folder;
    }
    // Also after a cancel: the folder as it was replaces whatever was typed.
    show_folder(output_field_, job_.settings.output_folder);
}

void ConversionPanel::enter_running_state() {
    setCursor(Qt::WaitCursor);
    for (int id : kRunLockedControls) control(id)->setEnabled(false);
    start_stop_->setText(QString::fromUtf8(kStopText));
}

void ConversionPanel::leave_running_state() {
    for (int id : kRunLockedControls) control(id)->setEnabled(true);
    start_stop_->setText(QString::fromUtf8(kStartText));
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
