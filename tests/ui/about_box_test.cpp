// The About box: its texts, the version, the processor flags it shows and how it closes.
#include "ui/about_box.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace morvick {

static QString text_of(const AboutBox& box, const char* name) {
    auto* label = box.findChild<QLabel*>(QString::fromUtf8(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

static QCheckBox* check_box(const AboutBox& box, int id) {
    return qobject_cast<QCheckBox*>(box.control(id));
}

class AboutBoxTest : public QObject {
    Q_OBJECT

  private slots:
    void texts_and_version() {
        AboutBox box(CpuFeatures{});
        QCOMPARE(box.windowTitle(), QStringLiteral("About tullbrak utility..."));
        QCOMPARE(text_of(box, "program_name"), QStringLiteral("morvick"));
        QCOMPARE(text_of(box, "credit"), QStringLiteral("Programmed by KEVRIN"));
        QCOMPARE(text_of(box, "id1000"), QStringLiteral("Version.0.97"));
        QCOMPARE(qobject_cast<QPushButton*>(box.control(kAboutOkId))->text(), QStringLiteral("OK"));
        QVERIFY(qobject_cast<QPushButton*>(box.control(kAboutOkId))->isDefault());
        QCOMPARE(check_box(box, kMmxBoxId)->text(), QStringLiteral("MMX support"));
        QCOMPARE(check_box(box, kThreeDNowBoxId)->text(), QStringLiteral("3DNow! support"));
        QCOMPARE(check_box(box, kSseBoxId)->text(), QStringLiteral("SSE support"));
        QVERIFY(!box.findChild<QLabel*>(QStringLiteral("icon"))->pixmap().isNull());
        // Fixed size, from the dialog units of the box.
        QCOMPARE(box.minimumSize(), box.maximumSize());
    }

    void boxes_show_the_flags_and_cannot_be_changed_data() {
        QTest::addColumn<bool>("mmx");
        QTest::addColumn<bool>("three_d_now");
        QTest::addColumn<bool>("sse");
        QTest::newRow("none") << false << false << false;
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
        const std::pair<int, bool> expected[] = {
            {kMmxBoxId, mmx}, {kThreeDNowBoxId, three_d_now}, {kSseBoxId, sse}};
        for (const auto& [id, ticked] : expected) {
            QCheckBox* check = check_box(box, id);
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
        int got = -1;
        QTimer::singleShot(0, &box, [&] {
            if (key == 0) {
                QTest::mouseClick(box.control(kAboutOkId), Qt::LeftButton);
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
