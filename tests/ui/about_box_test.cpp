// The About box: its texts, the version, the processor flags it shows and how it closes.
#include "ui/about_box.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "tests/ui/ui_test_support.h"
#include "ui/qt_text.h"

namespace morvick {

// Each test builds its own About box from chosen processor flags and looks up its controls by
// role, casting them to the widget class it expects, so an absent or differently typed control
// comes back as null. Tests paired with a data function run once per row it adds. The closing test
// runs the box modally and queues its input beforehand; the others inspect or drive the box
// without entering its modal loop.
static QLabel* label(const AboutBox& box, AboutRole role) {
    return qobject_cast<QLabel*>(box.control(role));
}

// A control that is absent or not a label yields a marker text, so the comparison fails with
// something readable instead of using a null pointer.
static QString text_of(const AboutBox& box, AboutRole role) {
    QLabel* found = label(box, role);
    return found ? found->text() : QStringLiteral("<missing>");
}

static QCheckBox* check_box(const AboutBox& box, AboutRole role) {
    return qobject_cast<QCheckBox*>(box.control(role));
}

class AboutBoxTest : public QObject {
    Q_OBJECT

  private slots:
    void texts_and_version() {
        AboutBox box(CpuFeatures{});
        QCOMPARE(box.windowTitle(), QStringLiteral("About tullbrak utility..."));
        QCOMPARE(text_of(box, AboutRole::program_name), QStringLiteral("morvick"));
        QCOMPARE(text_of(box, AboutRole::credit_line), QStringLiteral("Programmed by KEVRIN"));
        QCOMPARE(text_of(box, AboutRole::version_text), QStringLiteral("Version.0.97"));
        QCOMPARE(qobject_cast<QPushButton*>(box.control(AboutRole::ok_button))->text(),
                 QStringLiteral("OK"));
        // The Enter row of the closing test relies on this: a dialog answers Enter by clicking its
        // default button.
        QVERIFY(qobject_cast<QPushButton*>(box.control(AboutRole::ok_button))->isDefault());
        QCOMPARE(check_box(box, AboutRole::mmx_box)->text(), QStringLiteral("MMX support"));
        QCOMPARE(check_box(box, AboutRole::three_d_now_box)->text(),
                 QStringLiteral("3DNow! support"));
        QCOMPARE(check_box(box, AboutRole::sse_box)->text(), QStringLiteral("SSE support"));
        QVERIFY(!label(box, AboutRole::icon)->pixmap().isNull());
        // Fixed size, from the dialog units of the box.
        QCOMPARE(box.minimumSize(), box.maximumSize());
    }

    void every_text_fits_its_control_data() { add_installed_style_rows(); }
    void every_text_fits_its_control() {
        QFETCH(QString, style);
        // Declared before the box, so it is built first and destroyed last, and the box lives
        // wholly inside the style's lifetime.
        const StyleOverride use_style(style);
        AboutBox box(CpuFeatures{});
        QStringList misfits;
        for (const AboutControl& entry : kAboutControls) {
            if (entry.text.empty()) continue;
            // The version is measured by what its label shows, not by its table text. That table
            // text must still be non-empty, or the check above skips the entry.
            const QString text = entry.role == AboutRole::version_text
                                     ? label(box, entry.role)->text()
                                     : from_utf8(entry.text);
            const QString misfit = text_misfit(box.control(entry.role), text);
            if (!misfit.isEmpty()) misfits << misfit;
        }
        QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join(QStringLiteral("; "))));
    }

    void boxes_show_the_flags_and_cannot_be_changed_data() {
        QTest::addColumn<bool>("mmx");
        QTest::addColumn<bool>("three_d_now");
        QTest::addColumn<bool>("sse");
        QTest::newRow("none") << false << false << false;
        // The mixed row catches flags in the wrong order: with true, false, true the middle box
        // must stay clear while its neighbours are ticked, so swapping 3DNow! with either one
        // fails.
        QTest::newRow("mmx and sse") << true << false << true;
        QTest::newRow("all") << true << true << true;
    }
    void boxes_show_the_flags_and_cannot_be_changed() {
        QFETCH(bool, mmx);
        QFETCH(bool, three_d_now);
        QFETCH(bool, sse);
        AboutBox box(CpuFeatures{mmx, three_d_now, sse});
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const std::pair<AboutRole, bool> expected[] = {{AboutRole::mmx_box, mmx},
                                                       {AboutRole::three_d_now_box, three_d_now},
                                                       {AboutRole::sse_box, sse}};
        for (const auto& [role, ticked] : expected) {
            QCheckBox* check = check_box(box, role);
            QCOMPARE(check->isChecked(), ticked);
            QTest::mouseClick(check, Qt::LeftButton);
            check->setFocus();
            QTest::keyClick(check, Qt::Key_Space);
            QCOMPARE(check->isChecked(), ticked);
        }
        QVERIFY(box.isVisible());
    }

    void ok_enter_and_escape_close_it_data() {
        QTest::addColumn<int>("key");  // 0: click OK
        QTest::addColumn<int>("result");
        QTest::newRow("OK") << 0 << int(QDialog::Accepted);
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }
    void ok_enter_and_escape_close_it() {
        QFETCH(int, key);
        QFETCH(int, result);
        AboutBox box(CpuFeatures{true, false, true});
        // Neither -1 nor the fallback's -2 equals a dialog result (Accepted is 1, Rejected is 0),
        // so neither can pass for a proper close.
        int got = -1;
        // exec() blocks in its own event loop, so the input is queued first and delivered once
        // that loop runs. With the box as context object, a timer still pending is dropped when
        // the box is destroyed.
        QTimer::singleShot(0, &box, [&] {
            if (key == 0) {
                QTest::mouseClick(box.control(AboutRole::ok_button), Qt::LeftButton);
            } else {
                QTest::keyClick(&box, Qt::Key(key));
            }
        });
        QTimer::singleShot(5000, &box, [&] { box.done(-2); });  // a box that did not close
        got = box.exec();
        QCOMPARE(got, result);
    }
};

}  // namespace morvick

QTEST_MAIN(morvick::AboutBoxTest)
#include "about_box_test.moc"
