#include "ui/conversion_panel.h"

#include <QCheckBox>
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
#include <QPainter>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>
#include <chrono>
#include <thread>

#include "app/standard_conversions.h"
#include "frontend/panel_fit.h"
#include "frontend/selector_entries.h"
#include "frontend/split_path.h"
#include "frontend/window_resources.h"
#include "job/progress_text.h"
#include "platform/default_folders.h"
#include "ui/caption_room.h"
#include "ui/default_output_folder.h"
#include "ui/panel_accessibility.h"
#include "ui/qt_text.h"

namespace morvick {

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

static QString initial_text(const PanelControl& entry) {
    return from_utf8(entry.text);
}

static QLabel* make_label(QWidget* parent, const PanelControl& entry, Qt::Alignment alignment) {
    auto* label = new QLabel(initial_text(entry), parent);
    label->setAlignment(alignment);
    return label;
}

static QFrame* make_rule(QWidget* parent, QFrame::Shadow shadow) {
    auto* rule = new QFrame(parent);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(shadow);
    return rule;
}

// A folder field only shows the folder a run will use: the folders change through the browse
// buttons alone, so typed text, which would never be used, cannot be entered. The field keeps
// the focus, the selection and copying, and looks as read-only fields do: on the window's
// background rather than the white of a field that takes typing.
static QLineEdit* make_folder_field(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setReadOnly(true);
    QPalette palette = field->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Window));
    }
    field->setPalette(palette);
    // A drop goes to the panel, which ignores it, instead of being typed into the field.
    field->setAcceptDrops(false);
    return field;
}

// A browse button: while it has the focus, Enter presses it.
static QPushButton* make_push_button(QWidget* parent, const PanelControl& entry) {
    auto* button = new QPushButton(initial_text(entry), parent);
    button->setAutoDefault(true);
    return button;
}

namespace {

// A push button that draws the keyboard focus over what the style draws. Some styles (Fusion)
// draw the default button as they draw a focused one, so that on the start/stop button the
// focus would not show; the style's own focus frame, inside the button, tells the two apart.
class FocusShowingButton : public QPushButton {
  public:
    using QPushButton::QPushButton;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPushButton::paintEvent(event);
        if (!hasFocus()) return;
        QStyleOptionButton button;
        initStyleOption(&button);
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(button);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &button, this);
        focus.backgroundColor = palette().color(QPalette::Button);
        QPainter painter(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
};

}  // namespace

// The start/stop button is the default button, always drawn so; Enter anywhere else in the
// panel presses it.
static QPushButton* make_default_button(QWidget* parent, const PanelControl& entry) {
    auto* button = new FocusShowingButton(initial_text(entry), parent);
    button->setAutoDefault(false);
    button->setDefault(true);
    return button;
}

// The bar's accessible name is the status line's text, empty until the first status.
static QProgressBar* make_progress_bar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    return bar;
}

// The panel's realisation of each kind of control.
static QWidget* make_control(QWidget* parent, const PanelControl& entry) {
    switch (entry.kind) {
        case ControlKind::default_button:
            return make_default_button(parent, entry);
        case ControlKind::push_button:
            return make_push_button(parent, entry);
        case ControlKind::check_box:
            return new QCheckBox(initial_text(entry), parent);
        case ControlKind::group_box:
            return new QGroupBox(initial_text(entry), parent);
        case ControlKind::left_text:
            return make_label(parent, entry, Qt::AlignLeft | Qt::AlignTop);
        case ControlKind::left_text_centred:
            return make_label(parent, entry, Qt::AlignLeft | Qt::AlignVCenter);
        case ControlKind::right_text_centred:
            return make_label(parent, entry, Qt::AlignRight | Qt::AlignVCenter);
        case ControlKind::folder_field:
            return make_folder_field(parent);
        case ControlKind::selector:
            return new LabelledSelector(parent);
        case ControlKind::progress_bar:
            return make_progress_bar(parent);
        case ControlKind::etched_rule:
        case ControlKind::sunken_rule:
            return make_rule(parent, QFrame::Sunken);
        case ControlKind::icon:
            return new QLabel(parent);
    }
    return new QWidget(parent);
}

template <typename Control>
static Control* as(QWidget* control) {
    return qobject_cast<Control*>(control);
}

void ConversionPanel::create_controls() {
    // In creation order, so that the group box stays behind the selectors it frames.
    for (const PanelControl& entry : kPanelControls) {
        QWidget* control = make_control(this, entry);
        control->setGeometry(map_dialog_rect(units_, entry.rect));
        if (!is_tab_stop(entry.kind)) control->setFocusPolicy(Qt::NoFocus);
        controls_[role_index(entry.role)] = control;
    }
    using enum PanelRole;
    start_stop_ = as<QPushButton>(control(start_stop_button));
    game_field_ = as<QLineEdit>(control(game_folder_field));
    output_field_ = as<QLineEdit>(control(output_folder_field));
    resolution_ = as<QComboBox>(control(resolution_selector));
    files_ = as<QComboBox>(control(file_selector));
    progress_ = as<QProgressBar>(control(progress_bar));
    percent_ = as<QLabel>(control(percent_text));
    status_ = as<QLabel>(control(status_line));
    label_panel_controls(controls_);

    fit_percent_text();

    for (size_t i = 0; i + 1 < kPanelTabStops.size(); ++i) {
        setTabOrder(control(kPanelTabStops[i]), control(kPanelTabStops[i + 1]));
    }

    setFixedSize(
        map_dialog_rect(units_, 0, 0, kConversionPanelWidth, kConversionPanelHeight).size());

    connect(start_stop_, &QPushButton::clicked, this, [this] { press_start_stop(); });
    connect(as<QPushButton>(control(game_browse_button)), &QPushButton::clicked, this,
            [this] { choose_game_folder(); });
    connect(as<QPushButton>(control(output_browse_button)), &QPushButton::clicked, this,
            [this] { choose_output_folder(); });
}

void take_back_keyboard(QWidget* widget) {
    QWidget* window = widget->window();
    if (!window->isVisible() || window->isActiveWindow()) return;
    window->activateWindow();
}

static PixelRect pixel_rect(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

static QRect q_rect(const PixelRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

void ConversionPanel::fit_percent_text() {
    const int widest = percent_->fontMetrics().horizontalAdvance(from_utf8(widest_percent_text()));
    const ProgressRow fitted = morvick::fit_percent_text(
        {pixel_rect(progress_->geometry()), pixel_rect(percent_->geometry())}, widest);
    progress_->setGeometry(q_rect(fitted.bar));
    percent_->setGeometry(q_rect(fitted.percent_text));
}

// The width of a selector's frame, margins and drop-down button: all of the box but the field
// in which it shows its entry.
static int box_parts_width(QComboBox* selector) {
    QStyleOptionComboBox option;
    option.initFrom(selector);
    option.editable = selector->isEditable();
    option.frame = selector->hasFrame();
    const QRect field = selector->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxEditField, selector);
    return selector->width() - field.width();
}

void ConversionPanel::fit_selectors() {
    // The 95 units of a selector's height are its opened list; the closed box keeps the
    // style's height.
    const std::array<QComboBox*, 2> selectors{resolution_, files_};
    std::vector<int> layout_widths;
    std::vector<int> entry_widths;
    int parts = 0;
    for (QComboBox* selector : selectors) {
        layout_widths.push_back(selector->width());
        parts = std::max(parts, box_parts_width(selector));
        for (int i = 0; i < selector->count(); ++i) {
            entry_widths.push_back(
                selector->fontMetrics().horizontalAdvance(selector->itemText(i)));
        }
    }
    const int layout_width = resolution_->width();
    const int width = fit_selector_width(layout_widths, parts, entry_widths);
    for (QComboBox* selector : selectors) selector->resize(width, selector->sizeHint().height());
    make_room_for_selectors(layout_width);
}

// Where the style's boxes need more room than the layout gives, the panel grows: the
// selectors stay inside the group box and the group box inside the panel. The margins are the
// layout's own, between the group box and the labels in it.
void ConversionPanel::make_room_for_selectors(int layout_width) {
    const DialogRect& group = panel_control(PanelRole::settings_group).rect;
    const int inset = panel_control(PanelRole::file_label).rect.x - group.x;
    const QRect margin = map_dialog_rect(units_, 0, 0, inset, inset);
    const SelectorRows rows{pixel_rect(control(PanelRole::settings_group)->geometry()),
                            pixel_rect(resolution_->geometry()), pixel_rect(files_->geometry()),
                            resolution_->x() + layout_width};
    for (const LayoutSeam& seam : selector_seams(rows, margin.width(), margin.height())) {
        open_layout_seam(seam, layout_width);
    }
}

void ConversionPanel::open_layout_seam(const LayoutSeam& seam, int selector_layout_width) {
    for (const PanelControl& entry : kPanelControls) {
        QWidget* widget = control(entry.role);
        // A selector is already as wide and as high as it needs: the seam only moves it. It is
        // cut as its layout width and its top row, so that no seam widens or deepens it.
        const bool selector = entry.kind == ControlKind::selector;
        QRect rect = widget->geometry();
        if (selector) rect.setSize({selector_layout_width, 1});
        const PixelRect opened = open_seam(pixel_rect(rect), seam);
        if (selector) {
            widget->move(opened.x, opened.y);
        } else {
            widget->setGeometry(q_rect(opened));
        }
    }
    const PixelRect panel = open_seam({0, 0, width(), height()}, seam);
    setFixedSize(panel.width, panel.height);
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
    progress_->setRange(0, kProgressRange);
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
    const FileSelection file_selection = file_selection_of_value(files_->currentData().toInt());
    start_or_cancel(job_, output_mode, file_selection, reporter_);
}

void ConversionPanel::choose_game_folder() {
    // The folders never change under a running worker.
    if (job_.busy()) return;
    std::string chosen_file = job_.settings.game_folder + kGameFileName;
    if (std::optional<std::string> file = choosers_.open_game_file(this, chosen_file)) {
        chosen_file = *file;
    }
    take_back_keyboard(this);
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
    take_back_keyboard(this);
    // Also after a cancel, so that the field always shows the folder a run will use.
    show_folder(output_field_, job_.settings.output_folder);
}

void ConversionPanel::enter_running_state() {
    setCursor(Qt::WaitCursor);
    // A control that is disabled with the focus would pass it on to whichever control comes
    // next; the start/stop button takes it, so that Enter stops the run it started.
    QWidget* focused = focusWidget();
    for (PanelRole role : kRunLockedControls) {
        if (focused == control(role)) start_stop_->setFocus(Qt::OtherFocusReason);
    }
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
    // The bar is named by the status line; the toolkit tells a screen reader of the new name.
    progress_->setAccessibleName(text);
}

void ConversionPanel::show_message_box(const QString& text, const QString& caption,
                                       MessageSource source) {
    // The image coder's own message belongs to the main window, every other to this panel.
    QWidget* owner = source == MessageSource::record_coder ? window() : this;
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    fit_caption(box);
    open_boxes_.push_back(&box);
    box.exec();
    open_boxes_.erase(std::find(open_boxes_.begin(), open_boxes_.end(), &box));
    take_back_keyboard(this);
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
