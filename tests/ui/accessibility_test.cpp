// The conversion panel as a screen reader reads it, through the toolkit's accessibility
// interfaces: every control named by its label, with the label relation; the browse buttons
// described by their folders; the progress bar named by the status line and valued by the
// percent during a run, each new name announced.
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/ui/ui_test_support.h"
#include "ui/conversion_panel.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"

namespace morvick {

namespace {

// The name-changed events the toolkit sends while the handler is installed, by object.
struct NameEvents {
    // The two lists run in parallel: names[i] was read for objects[i], so every append must go to
    // both.
    QList<QObject*> objects;
    QStringList names;
};
// The toolkit's update handler is a plain function without user data, so it finds the living
// recorder through this pointer. There is room for one recorder at a time; null means events are
// ignored.
NameEvents* recorded_events = nullptr;

// The name is read as the event arrives, so a name that is later replaced is still kept. An event
// without an interface stores an empty name, which keeps the lists the same length. Nothing is
// passed on to the previous handler.
void record_event(QAccessibleEvent* event) {
    if (!recorded_events || event->type() != QAccessible::NameChanged) return;
    recorded_events->objects << event->object();
    QAccessibleInterface* iface = event->accessibleInterface();
    recorded_events->names << (iface ? iface->text(QAccessible::Name) : QString());
}

// Records the name-changed events while it lives.
class NameEventRecorder {
  public:
    NameEventRecorder() : previous_(QAccessible::installUpdateHandler(&record_event)) {
        recorded_events = &events_;
    }
    ~NameEventRecorder() {
        // Cleared before the old handler returns, so no event can be written to a recorder that is
        // being destroyed.
        recorded_events = nullptr;
        QAccessible::installUpdateHandler(previous_);
    }
    // A copy would restore the handler a second time and clear the shared pointer while the other
    // recorder still needed it.
    NameEventRecorder(const NameEventRecorder&) = delete;
    NameEventRecorder& operator=(const NameEventRecorder&) = delete;

    // The names announced for one object, in order.
    QStringList names_of(QObject* object) const {
        QStringList names;
        for (qsizetype i = 0; i < events_.objects.size(); ++i) {
            if (events_.objects[i] == object) names << events_.names[i];
        }
        return names;
    }

  private:
    NameEvents events_;
    QAccessible::UpdateHandler previous_;
};

// Gives an empty text for a control that is neither a push button nor a label.
QString visible_text(QWidget* control) {
    if (auto* button = qobject_cast<QPushButton*>(control)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
    return {};
}

// Looks for the label among the related interfaces by object identity. The relation is a set of
// flags, so it is masked rather than compared for equality.
bool has_label_relation(QAccessibleInterface* iface, QWidget* label) {
    for (const auto& [other, relation] : iface->relations(QAccessible::Label)) {
        if (other && other->object() == label && (relation & QAccessible::Label)) return true;
    }
    return false;
}

}  // namespace

// Every test function gets a new window from init() and loses it in cleanup(), so no status,
// selection or replaced conversion carries over. The check of the unnamed progress bar before a
// run depends on that.
class AccessibilityTest : public QObject {
    Q_OBJECT

  private:
    // Declared before the window, so it is destroyed after it.
    AppContext context_ = test_context();
    std::unique_ptr<MainWindow> window_;
    // Borrowed from the window, which must be alive whenever this is used; set again for each
    // test.
    ConversionPanel* panel_ = nullptr;

    QWidget* control(PanelRole role) { return panel_->control(role); }
    QAccessibleInterface* iface(PanelRole role) {
        return QAccessible::queryAccessibleInterface(control(role));
    }

  private slots:
    // A failure here makes the test library skip the test functions, which would otherwise fail
    // one by one for want of accessibility.
    void initTestCase() {
        // The screen reader's bridge comes up once the accessibility bus answers.
        QTRY_VERIFY2_WITH_TIMEOUT(QAccessible::isActive(),
                                  "no accessibility bus: run under with_accessibility_bus.sh",
                                  20000);
    }

    void init() {
        window_ = std::make_unique<MainWindow>(context_);
        panel_ = window_->conversion_panel();
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    void cleanup() {
        window_.reset();
        panel_ = nullptr;
    }

    void every_labelled_control_is_named_or_described_by_its_label() {
        for (const PanelLabelling& labelling : kPanelLabelling) {
            if (labelling.control == PanelRole::progress_bar) continue;  // below, during a run
            QAccessibleInterface* accessible = iface(labelling.control);
            QVERIFY(accessible);
            const QString label = from_utf8(panel_control(labelling.label).text);
            // The loop has no data rows, so the control's number tells which table entry failed.
            const QByteArray where = QByteArray::number(panel_id(labelling.control));
            // An empty label would let the comparisons below succeed against an equally empty name
            // or description.
            QVERIFY2(!label.isEmpty(), where.constData());
            if (labelling.use == LabelUse::name) {
                QCOMPARE(accessible->text(QAccessible::Name), label);
                // The matching name alone could have been set as plain text; the relation shows
                // that the label widget itself is tied to the control.
                QVERIFY2(has_label_relation(accessible, control(labelling.label)),
                         where.constData());
            } else {
                // The browse buttons keep their visible text as their name.
                QCOMPARE(accessible->text(QAccessible::Name),
                         visible_text(control(labelling.control)));
                // The literal is checked too, since the comparison above would also hold if both
                // texts were empty.
                QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("参照"));
                QCOMPARE(accessible->text(QAccessible::Description), label);
            }
        }
        // The two browse buttons tell their folders apart.
        QVERIFY(iface(PanelRole::game_browse_button)->text(QAccessible::Description) !=
                iface(PanelRole::output_browse_button)->text(QAccessible::Description));
    }

    void selectors_are_combo_boxes_valued_by_their_entry() {
        for (PanelRole role : {PanelRole::resolution_selector, PanelRole::file_selector}) {
            auto* selector = qobject_cast<QComboBox*>(control(role));
            QAccessibleInterface* accessible = iface(role);
            QCOMPARE(accessible->role(), QAccessible::ComboBox);
            QCOMPARE(accessible->text(QAccessible::Value), selector->currentText());
            // Index 2 is the third entry, so both selectors are expected to hold at least three.
            selector->setCurrentIndex(2);
            QCOMPARE(accessible->text(QAccessible::Value), selector->itemText(2));
            // The name has to stay the label's and not follow the chosen entry, which belongs to
            // the value.
            QVERIFY(accessible->text(QAccessible::Name) != selector->itemText(2));
            // The opened list is there to be read.
            QCOMPARE(accessible->childCount(), 1);
            QCOMPARE(accessible->child(0)->object(), static_cast<QObject*>(selector->view()));
            QVERIFY(accessible->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::showMenuAction()));
        }
    }

    void every_other_control_reads_its_own_text() {
        QCOMPARE(iface(PanelRole::start_stop_button)->text(QAccessible::Name),
                 QStringLiteral("変換開始"));
        QCOMPARE(iface(PanelRole::percent_text)->text(QAccessible::Name), QStringLiteral("0.0%"));
        QCOMPARE(iface(PanelRole::game_folder_label)->text(QAccessible::Name),
                 from_utf8(panel_control(PanelRole::game_folder_label).text));
        // Before any run the bar has no status to be named by, and no layout name.
        QCOMPARE(iface(PanelRole::progress_bar)->text(QAccessible::Name), QString());
    }

    void progress_bar_is_named_by_the_status_and_valued_by_the_percent_during_a_run() {
        // Atomic because the replaced conversion runs beside the test's own thread: it sets the
        // first flag and watches the second while the test polls.
        std::atomic<bool> reported{false};
        std::atomic<bool> stop{false};
        replace_conversion(panel_->job(), &Conversions::scenario,
                           [&](const ConversionContext& context, int32_t, int32_t) {
                               context.reporter.set_status("first stage");
                               context.reporter.set_progress(125);
                               context.reporter.set_status("second stage");
                               context.reporter.set_progress(374);
                               // Set after all four reports, so the test does not look for the
                               // second stage before it has been sent.
                               reported = true;
                               // Holds the run open, so the bar can be read in its running state
                               // until the test sets the stop flag or the job is cancelled.
                               while (!poll_cancel(context) && !stop) {
                                   std::this_thread::sleep_for(std::chrono::milliseconds(1));
                               }
                               return ConversionOutcome::cancelled;
                           });
        // The wait below ends only when the replaced scenario conversion reports, so this entry
        // must be chosen before the start for the run to reach it.
        qobject_cast<QComboBox*>(control(PanelRole::file_selector))->setCurrentIndex(1);
        // Installed before the run starts, so the first stage's announcement is not missed.
        NameEventRecorder recorder;
        MessageCatcher catcher;
        panel_->press_start_stop();
        QTRY_VERIFY(reported.load());
        // The conversion having reported does not mean the panel has shown it yet, so the name is
        // polled while events are processed.
        QTRY_COMPARE(iface(PanelRole::progress_bar)->text(QAccessible::Name),
                     QStringLiteral("second stage"));
        QAccessibleInterface* bar = iface(PanelRole::progress_bar);
        QCOMPARE(bar->role(), QAccessible::ProgressBar);
        QVERIFY(bar->valueInterface());
        // Progress is reported in tenths of a percent: 374 is 37.4%, which the bar gives as the
        // whole value 37 of 100.
        QCOMPARE(bar->valueInterface()->currentValue().toInt(), 37);
        QCOMPARE(bar->valueInterface()->maximumValue().toInt(), 100);
        QVERIFY(has_label_relation(bar, control(PanelRole::status_line)));
        // The whole list is compared, so a skipped stage, a repeated announcement or a wrong order
        // fails, even though both stages were set in quick succession.
        QCOMPARE(recorder.names_of(control(PanelRole::progress_bar)),
                 QStringList({QStringLiteral("first stage"), QStringLiteral("second stage")}));
        stop = true;
        // The conversion refers to this test's local flags, so it has to finish before they go out
        // of scope.
        QVERIFY(wait_until_idle(panel_->job()));
    }
};

}  // namespace morvick

QTEST_MAIN(morvick::AccessibilityTest)
#include "accessibility_test.moc"
