// The main window: its size rule, menu commands, the About box, the owner of the image
// coder's message, and closing while a job runs.
#include "ui/main_window.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "image/codec/compress_image.h"
#include "tests/ui/ui_test_support.h"
#include "ui/about_box.h"
#include "ui/conversion_panel.h"
#include "ui/dialog_units.h"

namespace morvick {

// Each test builds its own MainWindow, drives it through menu commands, the panel's controls or
// close(), and checks what Qt then reports. The windows all take context_, so a test that changes
// a field gives it an empty or default value afterwards. Jobs run lambdas put in by
// replace_conversion; these run on a worker thread and reach the window through the reporter, so
// this thread has to keep serving events meanwhile. Message boxes and dialogs hold up the call
// that opens them, so timers started beforehand answer them from inside their own loop.
class MainWindowTest : public QObject {
    Q_OBJECT

  public slots:
    // Takes the place of the desktop's browser for the home page's scheme.
    void open_url(const QUrl& url) { opened_ << url; }

  private:
    AppContext context_ = test_context();
    QList<QUrl> opened_;

  private slots:
    void size_rule_and_frame() {
        MainWindow window(context_);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ConversionPanel* panel = window.conversion_panel();
        QCOMPARE(window.windowTitle(), QStringLiteral("PalmQRV converter"));
        // The panel is 223 x 191 dialog units of its own font ...
        const DialogBaseUnits units = dialog_base_units(dialog_font());
        // The expected size is worked out from the font's base units instead of fixed pixels,
        // since it changes with the font: units of 6 x 12 would give 335 x 287.
        QCOMPARE(panel->size(), map_dialog_rect(units, 0, 0, 223, 191).size());
        // ... and the client area is the menu bar and the panel exactly.
        const int menu_height = window.menuBar()->height();
        // With a height of 0 the next two comparisons would hold even if the menu bar took no
        // room.
        QVERIFY(menu_height > 0);
        QCOMPARE(window.size(), QSize(panel->width(), panel->height() + menu_height));
        QCOMPARE(panel->geometry(), QRect(QPoint(0, menu_height), panel->size()));
        // Neither resizable nor maximisable; it can be minimised and closed.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        const Qt::WindowFlags flags = window.windowFlags();
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        window.resize(window.width() + 50, window.height() + 50);
        QCOMPARE(window.size(), QSize(panel->width(), panel->height() + menu_height));
        QVERIFY(!window.windowIcon().isNull());
        // A widget can have a parent and still be a window of its own, as dialogs are, so both are
        // checked.
        QVERIFY(panel->parentWidget() == &window && !panel->isWindow());
    }

    void main_menu() {
        MainWindow window(context_);
        const QList<QAction*> menus = window.menuBar()->actions();
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus[0]->text(), QStringLiteral("&File"));
        QCOMPARE(menus[1]->text(), QStringLiteral("&About"));
        const QList<QAction*> file = menus[0]->menu()->actions();
        QCOMPARE(file.size(), 1);
        QCOMPARE(file[0]->text(), QStringLiteral("E&xit\tAlt+F4"));
        QCOMPARE(file[0]->data().toInt(), 40002);
        const QList<QAction*> about = menus[1]->menu()->actions();
        QCOMPARE(about.size(), 3);
        QCOMPARE(about[0]->text(), QStringLiteral("&HomePage..."));
        QCOMPARE(about[0]->data().toInt(), 40023);
        QVERIFY(about[1]->isSeparator());
        QCOMPARE(about[2]->text(), QStringLiteral("&About..."));
        QCOMPARE(about[2]->data().toInt(), 103);
        // These compare pointers: command() must hand out the very actions in the menus, so that
        // the tests which trigger them take the same path as a click.
        QCOMPARE(window.command(MenuCommand::home_page), about[0]);
        QCOMPARE(window.command(MenuCommand::exit), file[0]);
        QCOMPARE(window.command(MenuCommand::about), about[2]);
    }

    void exit_closes_the_window() {
        MainWindow window(context_);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.command(MenuCommand::exit)->trigger();
        QVERIFY(!window.isVisible());
    }

    void home_page_opens_the_address_or_the_installed_readme() {
        struct Case {
            const char* name;
            std::string address;
            QUrl opened;
        };
        // The build lays out its programs and README as a package does: bin/ and
        // share/doc/morvick/ side by side.
        const QString readme = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                               QStringLiteral("/../share/doc/morvick/README.md"));
        QVERIFY2(QFileInfo(readme).isFile(), qPrintable(readme));
        const std::vector<Case> cases{
            {"address", "https://example.org/morvick/", QUrl("https://example.org/morvick/")},
            {"no address", "", QUrl::fromLocalFile(readme)},
        };
        for (const Case& c : cases) {
            context_.home_page_address = c.address;
            // A handler serves one scheme, so it is set for the scheme this case expects, https or
            // file. Qt calls the slot by its name, which must match open_url.
            QDesktopServices::setUrlHandler(c.opened.scheme(), this, "open_url");
            MainWindow window(context_);
            opened_.clear();
            window.command(MenuCommand::home_page)->trigger();
            // Taken away before the check, which returns on failure and would leave the handler in
            // place.
            QDesktopServices::unsetUrlHandler(c.opened.scheme());
            QVERIFY2(opened_ == QList<QUrl>{c.opened}, c.name);
        }
        context_.home_page_address.clear();
    }

    void about_opens_the_about_box_modally() {
        // Set before the window is made, with MMX and 3DNow different so that swapped check boxes
        // would show.
        context_.cpu = CpuFeatures{true, false, true};
        MainWindow window(context_);
        window.show();
        // Waits for the window to be active, not just exposed, as the focus check at the end needs
        // an active window.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QString title;
        // These start as the opposite of what is expected, so a box that was never read fails the
        // checks.
        bool mmx = false, three_d_now = true, modal = false;
        QWidget* owner = nullptr;
        // Must exist before the trigger, which does not return until the box is closed. The lambda
        // only copies values out: a failed check inside it would leave just the lambda, and the
        // box would stay open.
        ModalAnswer<AboutBox> answer([&](AboutBox* box) {
            title = box->windowTitle();
            modal = box->isModal();
            owner = box->parentWidget();
            mmx = qobject_cast<QAbstractButton*>(box->control(AboutRole::mmx_box))->isChecked();
            three_d_now = qobject_cast<QAbstractButton*>(box->control(AboutRole::three_d_now_box))
                              ->isChecked();
            box->accept();
        });
        window.command(MenuCommand::about)->trigger();
        QVERIFY(answer.answered());
        context_.cpu = CpuFeatures{};
        QCOMPARE(title, QStringLiteral("About tullbrak utility..."));
        QVERIFY(modal);
        QCOMPARE(owner, static_cast<QWidget*>(&window));
        QVERIFY(mmx);
        QVERIFY(!three_d_now);
        // The keyboard is back on the panel's control that had it.
        QTRY_COMPARE(QApplication::focusWidget(),
                     window.conversion_panel()->control(PanelRole::start_stop_button));
    }

    void image_coder_message_belongs_to_the_main_window() {
        MainWindow window(context_);
        window.show();
        ConversionPanel* panel = window.conversion_panel();
        replace_conversion(panel->job(), &Conversions::images,
                           [](const ConversionContext& context, int32_t, int32_t) {
                               // The source is what sets this message apart: it must be owned by
                               // the main window, while the one that follows the conversion
                               // belongs to the panel.
                               context.reporter.show_message(
                                   {kOverLimitText, kType3Caption, MessageSource::record_coder});
                               return ConversionOutcome::written;
                           });
        MessageCatcher catcher;
        qobject_cast<QComboBox*>(panel->control(PanelRole::file_selector))->setCurrentIndex(2);
        panel->press_start_stop();
        // Runs the event loop, without which neither the worker's message nor the catcher's timer
        // would be served.
        QVERIFY(wait_until_idle(panel->job()));
        QCOMPARE(catcher.messages().size(), 2);
        QCOMPARE(catcher.messages()[0].text, QStringLiteral("over 64K"));
        QCOMPARE(catcher.messages()[0].caption, QString::fromUtf8(kType3Caption));
        QCOMPARE(catcher.messages()[0].owner, static_cast<QWidget*>(&window));
        QCOMPARE(catcher.messages()[1].owner, static_cast<QWidget*>(panel));
    }

    void closing_during_a_run_waits_for_the_worker() {
        MainWindow window(context_);
        window.show();
        ConversionPanel* panel = window.conversion_panel();
        std::atomic<bool> running{false}, finished{false};
        replace_conversion(panel->job(), &Conversions::scenario,
                           [&](const ConversionContext& context, int32_t, int32_t) {
                               // Tells the test that the conversion is under way, so the window is
                               // closed in mid-run and not before the start.
                               running = true;
                               while (!poll_cancel(context)) {
                                   context.reporter.set_progress(1);
                                   std::this_thread::sleep_for(std::chrono::milliseconds(1));
                               }
                               // Finishing the current piece takes a while; the window must wait
                               // for it.
                               std::this_thread::sleep_for(std::chrono::milliseconds(100));
                               context.reporter.set_status("after cancel");
                               finished = true;
                               return ConversionOutcome::written;
                           });
        qobject_cast<QComboBox*>(panel->control(PanelRole::file_selector))->setCurrentIndex(1);
        // The image test gets a message after the same outcome; here the catcher must stay empty,
        // because the window is closing.
        MessageCatcher catcher;
        panel->press_start_stop();
        QTRY_VERIFY(running.load());
        // close() has to wait out the 100 ms pause above: if it returned at the cancel, finished
        // would still be false in the next check.
        QVERIFY(window.close());
        // By the time close returns the worker has left its conversion and ended.
        QVERIFY(finished.load());
        QCOMPARE(panel->job().busy(), false);
        QVERIFY(!panel->job().worker_pending());
        QVERIFY(!window.isVisible());
        // Nothing more is shown once the window is closing.
        QVERIFY(catcher.messages().isEmpty());
        QCOMPARE(panel->control(PanelRole::status_line)->property("text").toString(), QString());
    }

    // The worker sits in show_message while the box is up, so closing has to end the box to let
    // the conversion return. No MessageCatcher is used, as it could press OK before the window is
    // closed.
    void closing_while_a_message_is_up() {
        auto window = std::make_unique<MainWindow>(context_);
        window->show();
        ConversionPanel* panel = window->conversion_panel();
        std::atomic<bool> message_returned{false};
        replace_conversion(panel->job(), &Conversions::scenario,
                           [&](const ConversionContext& context, int32_t, int32_t) {
                               context.reporter.show_message("sc.mipが開けませんでした");
                               message_returned = true;
                               return ConversionOutcome::archive_not_opened;
                           });
        qobject_cast<QComboBox*>(panel->control(PanelRole::file_selector))->setCurrentIndex(1);
        // The window is closed from inside the message box's own event loop.
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // Stopped before close(), which may run events, so that a further tick cannot
                // close the window again.
                closer.stop();
                window->close();
            }
        });
        closer.start(5);
        panel->press_start_stop();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 10000);
        QVERIFY(message_returned.load());
        QCOMPARE(panel->job().busy(), false);
        QVERIFY(!panel->job().worker_pending());
    }
};

}  // namespace morvick

QTEST_MAIN(morvick::MainWindowTest)
#include "main_window_test.moc"
