// The conversion panel inside the main window: its start state, keyboard, folders, drops,
// the start refusal, and runs driven by the worker through the panel's reporter.
#include "ui/conversion_panel.h"

#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionTitleBar>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/standard_conversions.h"
#include "frontend/selector_entries.h"
#include "job/progress_text.h"
#include "platform/default_folders.h"
#include "support/sample_game/sample_images.h"
#include "support/sample_game/sample_scenario.h"
#include "support/testing/temp_folder.h"
#include "tests/ui/ui_test_support.h"
#include "ui/caption_room.h"
#include "ui/dialog_units.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"

namespace morvick {

namespace {

// Choosers that record what they were started with and answer as told.
struct FakeChoosers {
    // One entry per call, in order: the path the panel asked the chooser to start at. The size
    // therefore also counts how often a chooser was opened.
    std::vector<std::string> game_requests;
    std::vector<std::string> folder_requests;
    // An empty answer stands for a chooser the user cancelled. That is the state after init(), so
    // a test that sets no answer tests the cancel.
    std::optional<std::string> game_answer;
    std::optional<std::string> folder_answer;

    // Both functions capture this and read the answers only when called, so a test can change an
    // answer while the window is open. The struct must stay at its address for as long as a window
    // holds the choosers.
    FolderChoosers choosers() {
        return {[this](QWidget*, const std::string& initial) {
                    game_requests.push_back(initial);
                    return game_answer;
                },
                [this](QWidget*, const std::string& initial) {
                    folder_requests.push_back(initial);
                    return folder_answer;
                }};
    }
};

// A conversion that reports progress until the run is cancelled, then records that it ended.
struct WaitForCancel {
    // The conversion sets these flags on the worker thread while the test polls them on its own
    // thread, hence the atomics. They are not set back, so in a second run of the same object
    // running is already true before the conversion starts.
    std::atomic<bool> running{false};
    std::atomic<bool> saw_cancel{false};
    std::atomic<bool> returned{false};

    ConversionEntry entry() {
        // The entry captures this, so the object must outlive the run. The tests that use it
        // cancel and wait for idle before it goes out of scope.
        return [this](const ConversionContext& context, int32_t share, int32_t base) {
            running = true;
            // Only a cancel ends this loop; a test that starts it and does not cancel would never
            // become idle. The step wraps from 9 to 0, so the full share is never reported: with
            // share 1000 and base 0 the reports are 0, 100, up to 900, then 0 again.
            for (int32_t step = 0; !poll_cancel(context); step = (step + 1) % 10) {
                context.reporter.set_progress(base + share * step / 10);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            saw_cancel = true;
            returned = true;
            return ConversionOutcome::cancelled;
        };
    }
};

// Tries each widget type in turn, since qobject_cast gives null for a type that does not match and
// for a null widget. The placeholder at the end makes a comparison fail with a readable text
// instead of crashing on a wrong role.
QString text_of(QWidget* widget) {
    if (auto* field = qobject_cast<QLineEdit*>(widget)) return field->text();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
    if (auto* selector = qobject_cast<QComboBox*>(widget)) return selector->currentText();
    return QStringLiteral("<no text>");
}

}  // namespace

// Qt Test calls the private slots that take no parameters, with init() before and cleanup() after
// each test, or each data row. A slot whose name ends in _data supplies the rows for the test it
// is named after. Each test thus starts with a new window and cleared choosers; only the sample
// game is kept from one test to the next. Tests act through the controls or the panel and then
// compare the control texts with the settings in the job.
class ConversionPanelTest : public QObject {
    Q_OBJECT

  private:
    AppContext context_ = test_context();
    FakeChoosers fake_;
    // Declared after fake_, so it is destroyed first: the choosers inside the window point into
    // fake_.
    std::unique_ptr<MainWindow> window_;
    // Not owned. It is valid only while window_ holds the same window, so open_window() fetches it
    // again and cleanup() clears it.
    ConversionPanel* panel_ = nullptr;

    QWidget* control(PanelRole role) { return panel_->control(role); }
    // The reverse of control(). It gives nothing for a widget that is not a panel control, which
    // is how the focus tests notice that the focus has left the panel.
    std::optional<PanelRole> role_of(QWidget* widget) {
        for (const PanelControl& entry : kPanelControls) {
            if (control(entry.role) == widget) return entry.role;
        }
        return std::nullopt;
    }
    QString text(PanelRole role) { return text_of(control(role)); }
    // Null for a role that is not a combo box, so call it only with the two selector roles.
    QComboBox* selector(PanelRole role) { return qobject_cast<QComboBox*>(control(role)); }
    QProgressBar* bar() { return qobject_cast<QProgressBar*>(control(PanelRole::progress_bar)); }
    void press_start() { QTest::mouseClick(control(PanelRole::start_stop_button), Qt::LeftButton); }
    // True only if every locked control has the given state. The two calls are not opposites: with
    // one control disabled and the others enabled, both controls_enabled(true) and
    // controls_enabled(false) give false.
    bool controls_enabled(bool enabled) {
        for (PanelRole role : kRunLockedControls) {
            if (control(role)->isEnabled() != enabled) return false;
        }
        return true;
    }
    // The morvick:: prefix is needed because this method hides the free function of the same name.
    // A failed QVERIFY returns from this helper only; the calling test is marked as failed but
    // runs on.
    void wait_until_idle() { QVERIFY(morvick::wait_until_idle(panel_->job())); }

    // Sets both folders through the panel's browse commands.
    void choose_folders(const std::string& game, const std::string& out) {
        // The game chooser answers with a file and the panel keeps its folder with a slash:
        // "/tmp/a/sc.mip" becomes "/tmp/a/". The output chooser answers with a folder, which is
        // kept as given, without a slash. The file need not exist for this.
        fake_.game_answer = game + "/sc.mip";
        fake_.folder_answer = out;
        QTest::mouseClick(control(PanelRole::game_browse_button), Qt::LeftButton);
        QTest::mouseClick(control(PanelRole::output_browse_button), Qt::LeftButton);
        QCOMPARE(panel_->job().settings.game_folder, game + "/");
        QCOMPARE(panel_->job().settings.output_folder, out);
    }

    // Written once for the whole test class and shared by the tests that need real archives. They
    // read or copy from it and send their output elsewhere, so that one test cannot affect the
    // next.
    std::unique_ptr<TempFolder> sample_game_;

  private slots:
    void initTestCase() {
        // A failure here makes Qt Test skip the remaining tests, which is wanted, as the real runs
        // have no input without these two archives.
        sample_game_ = std::make_unique<TempFolder>();
        QVERIFY(write_sample_scenario(sample_game_->file("sc.mip"), 1));
        QVERIFY(write_sample_images(sample_game_->file("res.mip"), 1));
    }
    void cleanupTestCase() { sample_game_.reset(); }

    // A new window in place of the current one, with the fake choosers unless told otherwise.
    void open_window(const AppContext& context, std::optional<FolderChoosers> choosers = {}) {
        // The old window goes before the new one is built. The assignment below alone would create
        // the second window while the first still exists, and the two could compete for the
        // activation.
        window_.reset();
        window_ = std::make_unique<MainWindow>(context, choosers ? *choosers : fake_.choosers());
        panel_ = window_->conversion_panel();
        window_->show();
        // QApplication::focusWidget() gives nothing until a window is active, so the keyboard and
        // focus tests depend on this wait. As this slot takes parameters, Qt Test does not run it
        // as a test of its own.
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    }

    void init() {
        // Clears the requests and answers left by the previous test. This comes before the window
        // is opened, so any request recorded from here on belongs to the current test.
        fake_ = FakeChoosers{};
        open_window(context_);
    }
    void cleanup() {
        window_.reset();
        panel_ = nullptr;
    }

    void start_state() {
        QCOMPARE(selector(PanelRole::resolution_selector)->currentIndex(), 1);
        QCOMPARE(text(PanelRole::resolution_selector), QStringLiteral("160x160 , 8bpp(color)"));
        QCOMPARE(selector(PanelRole::file_selector)->currentIndex(), 0);
        QCOMPARE(text(PanelRole::file_selector), QStringLiteral("全て"));
        QCOMPARE(selector(PanelRole::resolution_selector)->count(), int(kResolutionEntries.size()));
        // Compares entry by entry, so the selector must keep the order of the table. Other tests
        // choose modes by index and rely on that order.
        for (size_t i = 0; i < kResolutionEntries.size(); ++i) {
            QCOMPARE(selector(PanelRole::resolution_selector)->itemData(int(i)).toInt(),
                     kResolutionEntries[i].value);
        }
        QCOMPARE(selector(PanelRole::file_selector)->count(), 3);
        QCOMPARE(selector(PanelRole::file_selector)->itemText(1),
                 QStringLiteral("シナリオファイルのみ"));
        QCOMPARE(selector(PanelRole::file_selector)->itemData(2).toInt(), 2);

        QCOMPARE(text(PanelRole::game_folder_field), QString::fromStdString(default_game_folder()));
        // Only the tail of the default folder is fixed here; what comes before it depends on the
        // machine and the user.
        QVERIFY(text(PanelRole::game_folder_field)
                    .endsWith(QStringLiteral("/hasuro/MOORWREN VASTELIN/")));
        // The test program's folder can be written, so it is the output folder.
        QCOMPARE(text(PanelRole::output_folder_field),
                 QCoreApplication::applicationDirPath() + "/");
        // The field and the setting are held separately, so both are checked: a run takes its
        // folder from the setting, while the user sees the field.
        QCOMPARE(QString::fromStdString(panel_->job().settings.output_folder),
                 text(PanelRole::output_folder_field));

        QCOMPARE(bar()->minimum(), 0);
        QCOMPARE(bar()->maximum(), 100);
        QCOMPARE(bar()->value(), 0);
        QCOMPARE(text(PanelRole::percent_text), QStringLiteral("0.0%"));
        QCOMPARE(text(PanelRole::status_line), QString());
        QCOMPARE(text(PanelRole::start_stop_button), QStringLiteral("変換開始"));
        // Being the default button is what lets Enter in a folder field start a run, as
        // enter_starts_and_stops_like_the_button() checks.
        QVERIFY(qobject_cast<QPushButton*>(control(PanelRole::start_stop_button))->isDefault());
        QVERIFY(controls_enabled(true));
        // The keyboard tests start from this focus: tab_order() expects the start button as its
        // first entry.
        QCOMPARE(QApplication::focusWidget(), control(PanelRole::start_stop_button));
    }

    void tab_order() {
        std::vector<std::optional<PanelRole>> order;
        // There are seven stops and eight rounds. The focus is recorded before Tab is pressed, so
        // the eighth entry shows that Tab leads from the last stop back to the start button.
        for (int i = 0; i < 8; ++i) {
            order.push_back(role_of(QApplication::focusWidget()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        using enum PanelRole;
        const std::vector<std::optional<PanelRole>> expected{
            start_stop_button,    game_folder_field,   game_browse_button, output_folder_field,
            output_browse_button, resolution_selector, file_selector,      start_stop_button};
        QVERIFY(order == expected);
    }

    void refused_modes_show_the_message_and_start_nothing_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("mode");
        // The columns are the selector index to choose and the mode byte the settings must then
        // hold.
        QTest::newRow("320x320 16bpp") << 5 << 160;
        QTest::newRow("240x320") << 6 << 192;
    }
    void refused_modes_show_the_message_and_start_nothing() {
        QFETCH(int, index);
        QFETCH(int, mode);
        bool ran = false;
        // A conversion that only notes that it was called. The checks below need it to stay
        // uncalled, so a refusal that came after the start of a run would be noticed.
        panel_->job().set_conversions({[&](const ConversionContext&, int32_t, int32_t) {
                                           ran = true;
                                           return ConversionOutcome::written;
                                       },
                                       {}});
        selector(PanelRole::resolution_selector)->setCurrentIndex(index);
        QString button_while_shown;
        // The callback runs while the box is up, so it catches the button text at that moment.
        // Reading it after the press would miss a button that had switched to the stop text and
        // back.
        MessageCatcher catcher(
            [&](const CaughtMessage&) { button_while_shown = text(PanelRole::start_stop_button); });
        press_start();
        QCOMPARE(catcher.messages().size(), 1);
        const CaughtMessage& message = catcher.messages().first();
        QCOMPARE(message.text, QStringLiteral("まだ未対応です\nすまぬ"));
        QCOMPARE(message.caption, QStringLiteral("morvick"));
        QCOMPARE(message.icon, QMessageBox::NoIcon);
        QCOMPARE(message.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(message.owner, static_cast<QWidget*>(panel_));
        QCOMPARE(button_while_shown, QStringLiteral("変換開始"));
        QCOMPARE(panel_->job().busy(), false);
        QVERIFY(!panel_->job().worker_pending());
        QVERIFY(!ran);
        // The chosen mode reaches the settings even though it is refused, so the refusal does not
        // mean the selection was ignored.
        QCOMPARE(panel_->job().settings.output_mode.byte(), mode);
        QCOMPARE(text(PanelRole::start_stop_button), QStringLiteral("変換開始"));
        QVERIFY(controls_enabled(true));
    }

    void run_shows_progress_status_and_running_state() {
        // Records the order in which the controls change their enabled state.
        struct EnabledOrder : QObject {
            std::vector<std::pair<QObject*, bool>> changes;
            bool eventFilter(QObject* object, QEvent* event) override {
                // Qt sends this event after the state has changed, so isEnabled() already gives
                // the new state. The cast holds because the filter is installed on widgets only.
                if (event->type() == QEvent::EnabledChange) {
                    changes.emplace_back(object, static_cast<QWidget*>(object)->isEnabled());
                }
                // Returning false passes the event on, so the controls react as they would without
                // the filter.
                return false;
            }
        } order;
        // Installed before the start, so that the changes of locking and of unlocking are both
        // caught. Qt drops the filter by itself when the local object is destroyed at the end of
        // the test.
        for (PanelRole role : kRunLockedControls) control(role)->installEventFilter(&order);

        replace_conversion(panel_->job(), &Conversions::scenario,
                           [](const ConversionContext& context, int32_t share, int32_t base) {
                               // Per mille steps. With share 1000 and base 0 each report equals
                               // its step, for example 1000 * 7 / 1000 = 7. The last report, base
                               // + share, gives the 1000 that is shown as "100.0%".
                               for (int32_t step : {0, 7, 15, 500, 999}) {
                                   context.reporter.set_progress(base + share * step / 1000);
                                   if (poll_cancel(context)) return ConversionOutcome::cancelled;
                                   context.reporter.set_status(std::to_string(step));
                               }
                               context.reporter.set_progress(base + share);
                               context.reporter.set_status("output PDB");
                               return ConversionOutcome::written;
                           });
        selector(PanelRole::file_selector)->setCurrentIndex(1);  // scenario only: share 1000

        struct Seen {
            // These defaults differ from the values expected below, so the test fails if the
            // callback never runs.
            bool controls_disabled = false;
            QString button, percent, status;
            int bar = -1;
            Qt::CursorShape cursor = Qt::ArrowCursor;
        } seen;
        // The panel is examined while the completion box is open. It must still look as it does
        // during a run then: the return to idle comes only after the box has been closed.
        MessageCatcher catcher([&](const CaughtMessage&) {
            seen = {controls_enabled(false),
                    text(PanelRole::start_stop_button),
                    text(PanelRole::percent_text),
                    text(PanelRole::status_line),
                    bar()->value(),
                    panel_->cursor().shape()};
        });
        press_start();
        // The press only starts the run and returns. The box comes up and is caught before this
        // wait ends, so neither seen nor the catcher may be read earlier.
        wait_until_idle();

        QCOMPARE(catcher.texts(), QStringList{QStringLiteral("変換終了しました")});
        QCOMPARE(catcher.messages().first().caption, QStringLiteral("morvick"));
        QVERIFY(seen.controls_disabled);
        QCOMPARE(seen.button, QStringLiteral("変換中止"));
        QCOMPARE(seen.percent, QStringLiteral("100.0%"));
        QCOMPARE(seen.bar, 100);
        QCOMPARE(seen.status, QStringLiteral("output PDB"));
        QCOMPARE(seen.cursor, Qt::WaitCursor);
        // Back to idle; the display keeps the last report.
        QVERIFY(controls_enabled(true));
        QCOMPARE(text(PanelRole::start_stop_button), QStringLiteral("変換開始"));
        QCOMPARE(panel_->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(text(PanelRole::percent_text), QStringLiteral("100.0%"));
        using enum PanelRole;
        // The order in which the controls must change, the same for locking and for unlocking.
        // Being an exact list, it allows twelve changes: six to disabled, then six to enabled. A
        // control that changes twice, or one that is left out, makes the comparison fail.
        const PanelRole locked[] = {game_folder_field,    output_folder_field, game_browse_button,
                                    output_browse_button, resolution_selector, file_selector};
        std::vector<std::pair<QObject*, bool>> expected;
        for (bool enabled : {false, true}) {
            for (PanelRole role : locked) expected.emplace_back(control(role), enabled);
        }
        QVERIFY(order.changes == expected);
    }

    void percent_text_and_bar() {
        const std::pair<int, const char*> cases[] = {{0, "0.0%"},    {7, "0.7%"},
                                                     {15, "1.5%"},   {500, "50.0%"},
                                                     {999, "99.9%"}, {1000, "100.0%"}};
        for (const auto& [per_mille, shown] : cases) {
            // Calls the panel directly, with no run and no worker, so the texts can be compared at
            // once without waiting.
            panel_->show_progress(per_mille);
            QCOMPARE(text(PanelRole::percent_text), QString::fromUtf8(shown));
            // The bar counts whole percents and drops the rest, while the text keeps one decimal:
            // 999 gives "99.9%" with the bar at 99, and 7 gives "0.7%" with the bar still at 0.
            QCOMPARE(bar()->value(), per_mille / 10);
        }
        // The widest text is shown whole, beside the bar.
        QWidget* percent = control(PanelRole::percent_text);
        QVERIFY(percent->fontMetrics().horizontalAdvance(QStringLiteral("100.0%")) <=
                percent->width());
        // QRect::right() is the last column inside the rectangle, so right + 1 is the first one
        // after it. The bar and the text must meet without a gap or an overlap.
        QCOMPARE(bar()->geometry().right() + 1, percent->geometry().left());
        // The right edge stays where the layout puts it. Any width the text needs beyond its 18
        // units therefore has to come from the bar on its left.
        QCOMPARE(percent->geometry().right(),
                 map_dialog_rect(panel_->base_units(), 200, 175, 18, 10).right());
    }

    void the_common_styles_are_installed() {
        // Fails with the names of the missing styles, so the message tells which ones to install.
        QVERIFY2(missing_common_styles().isEmpty(),
                 qPrintable(QStringLiteral("missing styles (scripts/install_deps.sh): ") +
                            missing_common_styles().join(QStringLiteral(", "))));
    }

    void every_text_fits_its_control_data() { add_installed_style_rows(); }
    void every_text_fits_its_control() {
        QFETCH(QString, style);
        // A named variable, so that it lives to the end of the test. It must come before
        // open_window(): the window from init() was built under the previous style, and its sizes
        // say nothing about this one.
        const StyleOverride use_style(style);
        open_window(context_);
        // Every text a control ever shows: the initial texts, the stop text, the widest
        // percent text and every selector entry. The progress bar's text is only its name.
        using enum PanelRole;
        std::vector<std::pair<PanelRole, QString>> texts;
        for (const PanelControl& entry : kPanelControls) {
            if (!entry.text.empty() && entry.role != progress_bar) {
                texts.emplace_back(entry.role, from_utf8(entry.text));
            }
        }
        texts.emplace_back(start_stop_button, from_utf8(kStopText));
        texts.emplace_back(percent_text, from_utf8(progress_display(1000).percent_text));
        for (const SelectorEntry& entry : kResolutionEntries) {
            texts.emplace_back(resolution_selector, from_utf8(entry.text));
        }
        for (const SelectorEntry& entry : kFileEntries) {
            texts.emplace_back(file_selector, from_utf8(entry.text));
        }
        // The texts are measured in the control's font, so the result counts only if the panel
        // uses the dialog font.
        QCOMPARE(panel_->font(), dialog_font());
        QStringList misfits;
        for (const auto& [role, text] : texts) {
            // An empty result means that the text fits. Misfits are collected instead of failing
            // at the first one, so a single run lists them all for this style. Inside the loop,
            // text is the string from the pair and hides the method of that name.
            const QString misfit = text_misfit(control(role), text);
            if (!misfit.isEmpty()) misfits << misfit;
        }
        QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join(QStringLiteral("; "))));

        // The selectors lie inside the group box that frames them, apart from each other, and
        // the group box inside the panel, which the window shows whole.
        const QRect group = control(settings_group)->geometry();
        const QRect upper = control(resolution_selector)->geometry();
        const QRect lower = control(file_selector)->geometry();
        for (const QRect& box : {upper, lower}) {
            // contains() also accepts edges that touch, so a selector may reach the border of the
            // group box but not pass it.
            QVERIFY2(group.contains(box),
                     qPrintable(QStringLiteral("(%1, %2 %3x%4) in (%5, %6 %7x%8)")
                                    .arg(box.x())
                                    .arg(box.y())
                                    .arg(box.width())
                                    .arg(box.height())
                                    .arg(group.x())
                                    .arg(group.y())
                                    .arg(group.width())
                                    .arg(group.height())));
        }
        // bottom() is the last row inside the rectangle, so the strict comparison means that the
        // two selectors share no row of pixels.
        QVERIFY(upper.bottom() < lower.top());
        QVERIFY(panel_->rect().contains(group));
        // Nothing of the panel lies past its edges.
        for (const PanelControl& entry : kPanelControls) {
            QVERIFY2(panel_->rect().contains(control(entry.role)->geometry()),
                     qPrintable(QString::number(entry.id)));
        }
        // The panel fills the window's central area exactly. A larger panel would be cut off by
        // the window, and a smaller one would leave a strip beside it.
        QCOMPARE(window_->centralWidget()->size(), panel_->size());
        QCOMPARE(window_->width(), panel_->width());
    }

    void message_boxes_are_as_wide_as_their_captions_data() { add_installed_style_rows(); }
    void message_boxes_are_as_wide_as_their_captions() {
        QFETCH(QString, style);
        const StyleOverride use_style(style);
        open_window(context_);
        // Returns at once without reporting or writing, so the run adds only its completion box to
        // the list.
        replace_conversion(
            panel_->job(), &Conversions::scenario,
            [](const ConversionContext&, int32_t, int32_t) { return ConversionOutcome::written; });
        MessageCatcher catcher;
        // The refusal and the completion: the two shortest messages.
        selector(PanelRole::resolution_selector)->setCurrentIndex(5);
        press_start();
        selector(PanelRole::resolution_selector)->setCurrentIndex(1);
        selector(PanelRole::file_selector)->setCurrentIndex(1);
        press_start();
        wait_until_idle();
        // Guards the loop below, which would pass without checking anything if no box had been
        // caught.
        QCOMPARE(catcher.messages().size(), 2);
        for (const CaughtMessage& message : catcher.messages()) {
            // A title bar as wide as the box, laid out by the style with every button a frame
            // may show, leaves the caption room in the title font.
            QStyleOptionTitleBar bar;
            bar.text = message.caption;
            // Asks for the system menu and the minimize, maximize and close buttons together. Each
            // takes width from the caption, so this is the tightest case for the text.
            bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
            bar.subControls = QStyle::SC_All;
            bar.rect = QRect(0, 0, message.size.width(),
                             QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar));
            // The width the style leaves for the caption once the buttons are placed. If it is
            // smaller than the caption needs, the title is cut short on screen.
            const int room =
                QApplication::style()
                    ->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarLabel)
                    .width();
            // Measured in the title font, not the panel's font, because the caption is drawn in
            // the title bar and its width may differ there.
            const int needed = QFontMetrics(title_font()).horizontalAdvance(message.caption);
            QVERIFY2(room >= needed, qPrintable(QStringLiteral("\"%1\" on a box %2 wide: %3 < %4")
                                                    .arg(message.caption)
                                                    .arg(message.size.width())
                                                    .arg(room)
                                                    .arg(needed)));
        }
    }

    void keyboard_focus_shows_on_every_control_data() {
        QTest::addColumn<QString>("style");
        QTest::newRow("Fusion") << QStringLiteral("Fusion");
    }
    void keyboard_focus_shows_on_every_control() {
        QFETCH(QString, style);
        const StyleOverride use_style(style);
        open_window(context_);
        // The focus moves by the keyboard, as a user moves it: once round the tab stops, then
        // each control is drawn with the focus and again once Tab has taken it to the next.
        for (size_t i = 0; i < kPanelTabStops.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // One full round ends where it began, but the focus has now arrived by Tab. Styles may
        // draw a focus frame only for focus gained by the keyboard, so the first picture below
        // needs this.
        QCOMPARE(QApplication::focusWidget(), control(PanelRole::start_stop_button));
        QStringList unchanged;
        for (size_t i = 0; i < kPanelTabStops.size(); ++i) {
            QWidget* focused = QApplication::focusWidget();
            const std::optional<PanelRole> role = role_of(focused);
            QVERIFY(role.has_value());
            const QImage with_focus = focused->grab().toImage();
            QTest::keyClick(focused, Qt::Key_Tab);
            // If Tab had not moved the focus, both pictures would show the same state and the
            // comparison would blame the drawing.
            QVERIFY(QApplication::focusWidget() != focused);
            // The same control is drawn again without the focus. Identical pictures mean that a
            // keyboard user could not see where the focus is. The ids are collected so that a
            // failure names every such control.
            if (focused->grab().toImage() == with_focus)
                unchanged << QString::number(panel_id(*role));
        }
        QVERIFY2(unchanged.isEmpty(), qPrintable(QStringLiteral("the focus does not show on ") +
                                                 unchanged.join(QStringLiteral(", "))));
    }

    void selectors_have_one_width_at_least_the_layouts() {
        // A box that fits itself to its entries does so on a timer once they have changed:
        // the widths are those the window keeps once that has passed.
        QTest::qWait(100);
        // The width of the selector in the layout, converted from dialog units to pixels with the
        // panel's own base units, since these depend on the font.
        const int layout_width = map_dialog_rect(panel_->base_units(),
                                                 panel_control(PanelRole::resolution_selector).rect)
                                     .width();
        QComboBox* resolution = selector(PanelRole::resolution_selector);
        QComboBox* files = selector(PanelRole::file_selector);
        QCOMPARE(resolution->width(), files->width());
        QVERIFY2(resolution->width() >= layout_width,
                 qPrintable(QStringLiteral("%1 < %2").arg(resolution->width()).arg(layout_width)));
        // The left edge stays at 70 units, so a selector that needs more room than the layout
        // gives grows to the right only.
        for (QComboBox* box : {resolution, files}) {
            QCOMPARE(box->x(), map_dialog_rect(panel_->base_units(), 70, 0, 0, 0).x());
        }
    }

    void folder_fields_look_read_only() {
        // On the window's background, as read-only fields are drawn, not on a field's white.
        for (PanelRole role : {PanelRole::game_folder_field, PanelRole::output_folder_field}) {
            QWidget* field = control(role);
            // All three groups matter: a field is drawn with the inactive colors when another
            // window is active and with the disabled ones during a run, which locks these fields.
            for (QPalette::ColorGroup group :
                 {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                QCOMPARE(field->palette().color(group, QPalette::Base),
                         panel_->palette().color(group, QPalette::Window));
            }
            // As it is drawn: a pixel inside the frame, away from the text's start.
            const QImage image = field->grab().toImage();
            QCOMPARE(image.pixelColor(image.width() - 4, image.height() / 2),
                     panel_->palette().color(QPalette::Active, QPalette::Window));
        }
    }

    void focus_stays_in_the_panel_after_each_box_and_run() {
        WaitForCancel conversion;
        panel_->job().set_conversions({conversion.entry(), {}});
        selector(PanelRole::file_selector)->setCurrentIndex(1);
        auto focus_in_panel = [&] { return role_of(QApplication::focusWidget()).has_value(); };

        // After the refusal box, Enter on the control with the focus starts a run.
        selector(PanelRole::resolution_selector)->setCurrentIndex(5);
        {
            // The inner block ends this catcher before the next one is made, so the boxes of the
            // run are recorded by the later catcher alone.
            MessageCatcher catcher;
            QTest::keyClick(control(PanelRole::start_stop_button), Qt::Key_Return);
            QCOMPARE(catcher.texts(), QStringList{QStringLiteral("まだ未対応です\nすまぬ")});
        }
        // The focus may return only when the events after the closing of the box are handled, so
        // this waits instead of checking once.
        QTRY_VERIFY(focus_in_panel());
        selector(PanelRole::resolution_selector)->setCurrentIndex(1);

        // A run started with Enter from a selector moves the focus to the start/stop button,
        // whose Enter stops it; after the completion box the focus is in the panel again.
        QWidget* resolution = control(PanelRole::resolution_selector);
        resolution->setFocus();
        MessageCatcher catcher;
        QTest::keyClick(resolution, Qt::Key_Return);
        // Two separate waits: the flag is set by the worker as soon as it runs, while the button
        // changes only when this thread has handled the worker's report.
        QTRY_VERIFY(conversion.running.load());
        QTRY_COMPARE(text(PanelRole::start_stop_button), QStringLiteral("変換中止"));
        // The run has locked the selector that had the focus. Without a deliberate move to the
        // start/stop button, Enter would have no control from which to stop the run.
        QCOMPARE(QApplication::focusWidget(), control(PanelRole::start_stop_button));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        wait_until_idle();
        QVERIFY(conversion.saw_cancel.load());
        QCOMPARE(catcher.texts(), QStringList{QStringLiteral("変換終了しました")});
        QTRY_VERIFY(focus_in_panel());
        // Wherever the focus landed after the box, Enter there must start a run. The wait is on
        // the button text because running is still true from the first run.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(text(PanelRole::start_stop_button), QStringLiteral("変換中止"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The second run has to end before the local conversion object is destroyed, as the worker
        // still uses it.
        wait_until_idle();
    }

    void real_run_of_the_sample_game() {
        TempFolder out;
        choose_folders(sample_game_->path(), out.path());
        QCOMPARE(selector(PanelRole::file_selector)->currentIndex(), 0);  // both archives
        // Starts as true and is combined over all boxes, so a single enabled control in one of
        // them is enough to fail. The button list below shows that exactly one box was caught, so
        // the flag cannot pass unused.
        bool disabled_while_shown = true;
        QStringList buttons_while_shown;
        MessageCatcher catcher([&](const CaughtMessage&) {
            disabled_while_shown = disabled_while_shown && controls_enabled(false);
            buttons_while_shown << text(PanelRole::start_stop_button);
        });
        press_start();
        wait_until_idle();

        QCOMPARE(catcher.texts(), QStringList{QStringLiteral("変換終了しました")});
        QVERIFY(disabled_while_shown);
        QCOMPARE(buttons_while_shown, QStringList{QStringLiteral("変換中止")});
        QCOMPARE(text(PanelRole::percent_text), QStringLiteral("100.0%"));
        QCOMPARE(bar()->value(), 100);
        QCOMPARE(text(PanelRole::status_line), QStringLiteral("output PDB"));
        QVERIFY(controls_enabled(true));
        QCOMPARE(text(PanelRole::start_stop_button), QStringLiteral("変換開始"));
        // Looks only for output that is not empty; the contents are not compared here. For a
        // missing file this overload of file_size throws instead of returning zero.
        QVERIFY(std::filesystem::file_size(out.file("qrv_sc.pdb")) > 0);
        QVERIFY(std::filesystem::file_size(out.file("qrv_res.pdb")) > 0);
    }

    void run_without_archives_reports_both() {
        TempFolder game;
        TempFolder out;
        choose_folders(game.path(), out.path());
        MessageCatcher catcher;
        press_start();
        wait_until_idle();
        // A missing scenario archive does not end the run: the images are still tried and the
        // completion box still follows. The list fixes this order as well as the texts.
        QCOMPARE(catcher.texts(), QStringList({QStringLiteral("sc.mipが開けませんでした"),
                                               QStringLiteral("res.mipが開けませんでした"),
                                               QStringLiteral("変換終了しました")}));
        for (const CaughtMessage& message : catcher.messages()) {
            QCOMPARE(message.caption, QStringLiteral("morvick"));
            QCOMPARE(message.owner, static_cast<QWidget*>(panel_));
        }
        // Archives that cannot be opened must leave no empty or half-written database behind.
        QCOMPARE(count_entries(out.path()), size_t{0});
        QVERIFY(controls_enabled(true));
    }

    void second_press_before_the_worker_starts_cancels_and_writes_nothing() {
        TempFolder out;
        choose_folders(sample_game_->path(), out.path());
        MessageCatcher catcher;
        // Both presses are handled before the worker's first report reaches this thread.
        panel_->press_start_stop();
        panel_->press_start_stop();
        // The button changes with the first report, which has not been handled yet, so it still
        // shows the start text although a run is under way.
        QCOMPARE(text(PanelRole::start_stop_button), QStringLiteral("変換開始"));
        wait_until_idle();
        QCOMPARE(catcher.texts(), QStringList{QStringLiteral("変換終了しました")});
        // The image conversion still starts, reports its base and stops at its first poll.
        QCOMPARE(text(PanelRole::percent_text), QStringLiteral("50.0%"));
        QCOMPARE(count_entries(out.path()), size_t{0});
        // The request must be cleared with the end of the run, or the next run would stop at its
        // first poll.
        QCOMPARE(panel_->job().cancel_requested(), false);
    }

    void closing_the_window_during_a_run_writes_nothing() {
        TempFolder out;
        choose_folders(sample_game_->path(), out.path());
        MessageCatcher catcher;
        panel_->press_start_stop();
        // close() must itself cancel the run and wait for the worker: the checks below follow at
        // once, with no wait of their own.
        QVERIFY(window_->close());
        QCOMPARE(panel_->job().busy(), false);
        QVERIFY(!panel_->job().worker_pending());
        QCOMPARE(count_entries(out.path()), size_t{0});
        // Unlike a cancel by the button, closing the window shows no completion box.
        QVERIFY(catcher.messages().isEmpty());
    }

    void pressing_the_button_during_a_run_cancels_it() {
        WaitForCancel conversion;
        // The same object serves as both conversions, because the file selector is still on all
        // archives and both are run.
        panel_->job().set_conversions({conversion.entry(), conversion.entry()});
        MessageCatcher catcher;
        press_start();
        // Waits for the stop text so that the second click is made on a button that already offers
        // to stop. A press before that point is covered by
        // second_press_before_the_worker_starts_cancels_and_writes_nothing().
        QTRY_COMPARE(text(PanelRole::start_stop_button), QStringLiteral("変換中止"));
        QTRY_VERIFY(conversion.running.load());
        press_start();
        wait_until_idle();
        QVERIFY(conversion.saw_cancel.load());
        // Both conversions of "all archives" run; each sees the request at its first poll.
        QCOMPARE(catcher.texts(), QStringList{QStringLiteral("変換終了しました")});
        QCOMPARE(panel_->job().cancel_requested(), false);
        QCOMPARE(text(PanelRole::start_stop_button), QStringLiteral("変換開始"));
        QVERIFY(controls_enabled(true));
    }

    void enter_starts_and_stops_like_the_button() {
        WaitForCancel conversion;
        panel_->job().set_conversions({conversion.entry(), {}});
        selector(PanelRole::file_selector)->setCurrentIndex(1);
        MessageCatcher catcher;
        // Enter in a folder field presses the default button.
        control(PanelRole::game_folder_field)->setFocus();
        QTest::keyClick(control(PanelRole::game_folder_field), Qt::Key_Return);
        QTRY_VERIFY(conversion.running.load());
        QTRY_COMPARE(text(PanelRole::start_stop_button), QStringLiteral("変換中止"));
        // Sent to the widget that has the focus now, since the folder field is locked during the
        // run and could not take the key.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        wait_until_idle();
        QVERIFY(conversion.saw_cancel.load());
        QCOMPARE(catcher.texts(), QStringList{QStringLiteral("変換終了しました")});

        // On a browse button Enter presses that button, not the start button.
        control(PanelRole::game_browse_button)->setFocus();
        QTest::keyClick(control(PanelRole::game_browse_button), Qt::Key_Return);
        // Exactly one request shows that the browse button was pressed, and pressed once. The fake
        // has no answer here, so the chooser counts as cancelled and the folder stays.
        QCOMPARE(fake_.game_requests.size(), size_t{1});
        QCOMPARE(panel_->job().busy(), false);
    }

    void escape_keeps_the_panel() {
        // Escape rejects and hides a QDialog by default, which would leave an empty window here.
        // The key is sent to a control and to the panel itself, as both ways must be harmless.
        QTest::keyClick(control(PanelRole::start_stop_button), Qt::Key_Escape);
        QTest::keyClick(panel_, Qt::Key_Escape);
        QVERIFY(panel_->isVisible());
        QVERIFY(window_->isVisible());
        QCOMPARE(window_->centralWidget(), static_cast<QWidget*>(panel_));
    }

    void folder_fields_cannot_be_edited() {
        // Taken before any key is sent, to be compared below with what a run receives, not just
        // with what the fields show.
        const std::string game_before = panel_->job().settings.game_folder;
        const std::string output_before = panel_->job().settings.output_folder;
        auto* game_field = qobject_cast<QLineEdit*>(control(PanelRole::game_folder_field));
        auto* output_field = qobject_cast<QLineEdit*>(control(PanelRole::output_folder_field));
        // Puts a known text on the clipboard, so that a paste which got through would be visible.
        // The first field's copy replaces it, so the second field is offered the game folder
        // instead.
        QApplication::clipboard()->setText(QStringLiteral("/pasted/folder/"));
        for (QLineEdit* field : {game_field, output_field}) {
            const QString shown = field->text();
            field->setFocus();
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
            // Typing, deleting and pasting leave the folder as it is.
            field->selectAll();
            // The whole text is selected at this point, so in an editable field the first typed
            // character would replace the folder.
            QTest::keyClicks(field, QStringLiteral("/typed/"));
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(field->text(), shown);
            // It can still be selected and copied.
            field->selectAll();
            QCOMPARE(field->selectedText(), shown);
            QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QApplication::clipboard()->text(), shown);
        }

        // The run uses the folders the fields show, and the folder chooser starts there.
        std::string game_used, output_used;
        replace_conversion(panel_->job(), &Conversions::scenario,
                           [&](const ConversionContext& context, int32_t, int32_t) {
                               // Written on the worker thread and read by the test only after
                               // wait_until_idle(), so the two do not meet.
                               game_used = context.settings.game_folder;
                               output_used = context.settings.output_folder;
                               return ConversionOutcome::written;
                           });
        selector(PanelRole::file_selector)->setCurrentIndex(1);
        MessageCatcher catcher;
        press_start();
        wait_until_idle();
        QCOMPARE(game_used, game_before);
        QCOMPARE(output_used, output_before);
        QTest::mouseClick(control(PanelRole::output_browse_button), Qt::LeftButton);
        // The single request starts at the output folder. The fake gives no answer, so the field
        // checked next must still show the same text.
        QCOMPARE(fake_.folder_requests, std::vector<std::string>{output_before});
        QCOMPARE(output_field->text(), QString::fromStdString(output_before));
    }

    void game_folder_comes_from_the_chosen_file_data() {
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QByteArray>("chosen");
        QTest::addColumn<QByteArray>("folder");
        // Sized for folders of 300 bytes. On POSIX "/" plus 296 plus "/ab" is 300, with the final
        // slash not counted; on Windows "C:\" plus 296 plus the final backslash is 300.
        const std::string long_name(296, 'a');
        auto row = [](const char* name, bool windows, const std::string& chosen,
                      const std::string& folder) {
            // The paths go into the table as bytes, because the limit counts bytes and one
            // Japanese character takes several in UTF-8.
            QTest::newRow(name) << windows << QByteArray::fromStdString(chosen)
                                << QByteArray::fromStdString(folder);
        };
        row("posix", false, "/mnt/games/表示/sc.mip", "/mnt/games/表示/");
        row("posix 300-byte folder", false, "/" + long_name + "/ab/sc.mip",
            "/" + long_name + "/ab/");
        row("windows", true, "D:\\Game\\sc.mip", "D:\\Game\\");
        // Windows keeps 255 bytes of the directory and ends the cut folder with a backslash.
        row("windows 300-byte folder", true, "C:\\" + long_name + "\\sc.mip",
            "C:\\" + long_name.substr(0, 254) + "\\");
    }
    void game_folder_comes_from_the_chosen_file() {
        QFETCH(bool, windows);
        QFETCH(QByteArray, chosen);
        QFETCH(QByteArray, folder);
        // A copy, so that the Windows rules of one row do not reach later rows or tests. The rules
        // are part of the context, which is why the Windows rows run on other systems too.
        AppContext context = context_;
        if (windows) context.path_rules = windows_path_rules(&has_no_lead_bytes);
        open_window(context);

        const std::string before = panel_->job().settings.game_folder;
        QTest::mouseClick(control(PanelRole::game_browse_button), Qt::LeftButton);  // cancelled
        // The chooser is given the archive in the current folder, not the folder alone. As the
        // answer was empty, setting and field must both be unchanged.
        QCOMPARE(fake_.game_requests, std::vector<std::string>{before + "sc.mip"});
        QCOMPARE(panel_->job().settings.game_folder, before);
        QCOMPARE(text(PanelRole::game_folder_field), QString::fromStdString(before));

        fake_.game_answer = chosen.toStdString();
        QTest::mouseClick(control(PanelRole::game_browse_button), Qt::LeftButton);
        QCOMPARE(QByteArray::fromStdString(panel_->job().settings.game_folder), folder);
        QCOMPARE(text(PanelRole::game_folder_field), QString::fromUtf8(folder));

        // The chooser starts at the archive in the folder now shown.
        fake_.game_answer.reset();
        QTest::mouseClick(control(PanelRole::game_browse_button), Qt::LeftButton);
        QCOMPARE(QByteArray::fromStdString(fake_.game_requests.back()), folder + "sc.mip");
        QCOMPARE(QByteArray::fromStdString(panel_->job().settings.game_folder), folder);
    }

    void run_from_a_300_byte_folder() {
        // Both folders lie more than 300 bytes deep; the run opens the archive and writes the
        // database there.
        TempFolder root;
        const std::filesystem::path deep =
            std::filesystem::path(root.path()) / std::string(150, 'g') / std::string(150, 'h');
        std::filesystem::create_directories(deep);
        QVERIFY(deep.string().size() > 300);
        std::filesystem::copy_file(sample_game_->file("sc.mip"), deep / "sc.mip");
        fake_.game_answer = (deep / "sc.mip").string();
        fake_.folder_answer = deep.string();
        QTest::mouseClick(control(PanelRole::game_browse_button), Qt::LeftButton);
        QTest::mouseClick(control(PanelRole::output_browse_button), Qt::LeftButton);
        // The whole path must arrive: a folder cut at some buffer size would still look plausible
        // in the field but would not lead to the archive.
        QCOMPARE(panel_->job().settings.game_folder, deep.string() + "/");
        QCOMPARE(text(PanelRole::game_folder_field), QString::fromStdString(deep.string() + "/"));
        // The folder chooser starts at the whole output folder.
        fake_.folder_answer.reset();
        QTest::mouseClick(control(PanelRole::output_browse_button), Qt::LeftButton);
        // The output folder is passed on as it was chosen, without the slash that the game folder
        // has.
        QCOMPARE(fake_.folder_requests.back(), deep.string());
        QCOMPARE(panel_->job().settings.output_folder, deep.string());

        selector(PanelRole::file_selector)->setCurrentIndex(1);  // the scenario only
        MessageCatcher catcher;
        press_start();
        wait_until_idle();
        QCOMPARE(catcher.texts(), QStringList{QStringLiteral("変換終了しました")});
        QVERIFY(std::filesystem::file_size(deep / "qrv_sc.pdb") > 0);
    }

    void run_from_a_folder_of_upper_case_names() {
        // As a copy from a CD may leave it: SC.MIP is found for sc.mip, as Windows finds it.
        TempFolder game;
        TempFolder out;
        std::filesystem::copy_file(sample_game_->file("sc.mip"), game.file("SC.MIP"));
        // Only the folder part of this answer is kept, so the run cannot learn the upper-case name
        // from it. It has to find the file by itself when it looks for sc.mip.
        fake_.game_answer = game.file("SC.MIP");
        fake_.folder_answer = out.path();
        QTest::mouseClick(control(PanelRole::game_browse_button), Qt::LeftButton);
        QTest::mouseClick(control(PanelRole::output_browse_button), Qt::LeftButton);
        QCOMPARE(panel_->job().settings.game_folder, game.path() + "/");
        selector(PanelRole::file_selector)->setCurrentIndex(1);  // the scenario only
        MessageCatcher catcher;
        press_start();
        wait_until_idle();
        QCOMPARE(catcher.texts(), QStringList{QStringLiteral("変換終了しました")});
        QVERIFY(std::filesystem::file_size(out.file("qrv_sc.pdb")) > 0);
    }

    void output_folder_is_the_chosen_folder() {
        const std::string field_before = text(PanelRole::output_folder_field).toStdString();
        // The folder need not exist, since this test starts no run.
        fake_.folder_answer = "/mnt/palm";
        QTest::mouseClick(control(PanelRole::output_browse_button), Qt::LeftButton);
        QCOMPARE(fake_.folder_requests, std::vector<std::string>{field_before});
        // A chosen folder has no trailing separator; outputs get one when they are composed.
        QCOMPARE(panel_->job().settings.output_folder, std::string("/mnt/palm"));
        QCOMPARE(text(PanelRole::output_folder_field), QStringLiteral("/mnt/palm"));
    }

    void the_desktop_choosers() {
        // The real open-file dialog: one filter, starting at the game folder's sc.mip.
        TempFolder first;
        TempFolder second;
        // One byte is enough: the dialog needs a file it can select, and no run reads it.
        write_file_bytes(first.file("sc.mip"), {1});
        write_file_bytes(second.file("sc.mip"), {1});
        open_window(context_, system_folder_choosers());
        // Set in the job without touching the field, so the check of the selected file below shows
        // that the game chooser starts from the setting. The output chooser further down starts
        // from the text of its field instead.
        panel_->job().settings.game_folder = first.path() + "/";

        QStringList filters, selected;
        QString folder_title, folder_start;
        {
            // Has to exist before the click, because the click does not return until the modal
            // dialog has been closed.
            ModalAnswer<QFileDialog> answer([&](QFileDialog* chooser) {
                filters = chooser->nameFilters();
                // Read before another file is selected, so it holds what the dialog itself offered
                // at the start.
                selected = chooser->selectedFiles();
                chooser->selectFile(QString::fromStdString(second.file("sc.mip")));
                // accept() is protected in QFileDialog but public in QDialog, hence the cast. The
                // call is virtual, so the file dialog's own version still runs.
                static_cast<QDialog*>(chooser)->accept();
            });
            QTest::mouseClick(control(PanelRole::game_browse_button), Qt::LeftButton);
            QVERIFY(answer.answered());
        }
        QCOMPARE(filters, QStringList{QStringLiteral("sc.mip (sc.mip)")});
        QCOMPARE(selected, QStringList{QString::fromStdString(first.file("sc.mip"))});
        QCOMPARE(panel_->job().settings.game_folder, second.path() + "/");

        // The real folder chooser starts at the folder in the field; a cancel changes nothing.
        auto* output_field = qobject_cast<QLineEdit*>(control(PanelRole::output_folder_field));
        const QString output_before = output_field->text();
        // Only the field is changed, while the setting keeps the old folder. This separates the
        // two possible sources of the starting folder.
        output_field->setText(QString::fromStdString(first.path()));
        {
            ModalAnswer<QFileDialog> answer([&](QFileDialog* chooser) {
                folder_title = chooser->windowTitle();
                folder_start = chooser->directory().absolutePath();
                chooser->reject();
            });
            QTest::mouseClick(control(PanelRole::output_browse_button), Qt::LeftButton);
            QVERIFY(answer.answered());
        }
        QCOMPARE(folder_title, QStringLiteral("出力フォルダの選択"));
        QCOMPARE(folder_start, QString::fromStdString(first.path()));
        // After the cancel the field shows the folder from the setting again, so the text put in
        // above is gone.
        QCOMPARE(output_field->text(), output_before);

        // Given with a slash at the end on purpose: the folder that comes back after accepting
        // must be without one, as the last check requires.
        output_field->setText(QString::fromStdString(second.path() + "/"));
        {
            ModalAnswer<QFileDialog> answer(
                [](QFileDialog* chooser) { static_cast<QDialog*>(chooser)->accept(); });
            QTest::mouseClick(control(PanelRole::output_browse_button), Qt::LeftButton);
            QVERIFY(answer.answered());
        }
        QCOMPARE(panel_->job().settings.output_folder, second.path());
    }

    void dropped_files_change_nothing() {
        const QString game_before = text(PanelRole::game_folder_field);
        const QString output_before = text(PanelRole::output_folder_field);
        // Carries the path both as a URL and as text. A line edit takes dropped text, so the text
        // is what would end up in a field that still accepted drops.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/mnt/elsewhere/sc.mip"))});
        data.setText(QStringLiteral("/mnt/elsewhere/sc.mip"));
        const QPoint inside(10, 10);
        QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(panel_, &enter);
        // The panel accepts the drag and the drop and still keeps both folders, so being accepted
        // must not be read as being used.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(inside), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(panel_, &drop);
        QVERIFY(drop.isAccepted());
        // The fields leave drops to the panel instead of typing the dropped text.
        QVERIFY(!control(PanelRole::game_folder_field)->acceptDrops());
        QVERIFY(!control(PanelRole::output_folder_field)->acceptDrops());
        QCOMPARE(text(PanelRole::game_folder_field), game_before);
        QCOMPARE(text(PanelRole::output_folder_field), output_before);
        // The setting is compared as well, since a drop could change the folder for the next run
        // without changing the field.
        QCOMPARE(QString::fromStdString(panel_->job().settings.game_folder), game_before);
    }
};

}  // namespace morvick

// Creates the QApplication that the widgets need and runs the test class. As the class with
// Q_OBJECT is defined in this source file, the generated moc code has to be included after it.
QTEST_MAIN(morvick::ConversionPanelTest)
#include "conversion_panel_test.moc"
