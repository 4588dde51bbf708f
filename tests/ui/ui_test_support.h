#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>
#include <QTimer>
#include <functional>

#include "job/conversion_job.h"
#include "ui/app_context.h"

namespace morvick {

// What one message box showed.
struct CaughtMessage {
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QWidget* owner = nullptr;
    QSize size;  // as the box was shown
};

// Dismisses every message box that becomes the active modal window, with its OK button, and
// records what it showed. on_message runs while the box is still open, so it sees the
// windows as they were while the box was up.
class MessageCatcher : public QObject {
  public:
    explicit MessageCatcher(std::function<void(const CaughtMessage&)> on_message = {})
        : on_message_(std::move(on_message)) {
        connect(&timer_, &QTimer::timeout, this, [this] { look(); });
        timer_.start(5);
    }

    const QList<CaughtMessage>& messages() const { return messages_; }
    QStringList texts() const {
        QStringList result;
        for (const CaughtMessage& message : messages_) result << message.text;
        return result;
    }

  private:
    void look() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        CaughtMessage message{box->text(),         box->windowTitle(),
                              box->icon(),         box->standardButtons(),
                              box->parentWidget(), box->size()};
        messages_ << message;
        if (on_message_) on_message_(message);
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
        } else {
            box->reject();
        }
    }

    std::function<void(const CaughtMessage&)> on_message_;
    QTimer timer_;
    QList<CaughtMessage> messages_;
};

// Calls act on the next modal window of type T that comes up, from inside that window's own
// event loop. A window that never comes up is closed after the time limit, so that a test
// fails instead of waiting for ever.
template <typename T>
class ModalAnswer : public QObject {
  public:
    explicit ModalAnswer(std::function<void(T*)> act, int limit_ms = 10000) : act_(std::move(act)) {
        connect(&poll_, &QTimer::timeout, this, [this] {
            if (auto* window = qobject_cast<T*>(QApplication::activeModalWidget())) {
                poll_.stop();
                answered_ = true;
                act_(window);
            }
        });
        poll_.start(5);
        limit_.setSingleShot(true);
        connect(&limit_, &QTimer::timeout, this, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                dialog->done(-1);
            }
        });
        limit_.start(limit_ms);
    }
    bool answered() const { return answered_; }

  private:
    std::function<void(T*)> act_;
    QTimer poll_;
    QTimer limit_;
    bool answered_ = false;
};

// Runs the event loop until the job is idle again and its worker has ended; false after the
// time limit. Unlike the test library's waiting, the loop wakes at once for each call the
// worker makes into this thread, as the program's own loop does.
// Replaces one of the job's conversions, keeping the other.
inline void replace_conversion(ConversionJob& job, ConversionEntry Conversions::*which,
                               ConversionEntry entry) {
    Conversions conversions = job.conversions();
    conversions.*which = std::move(entry);
    job.set_conversions(std::move(conversions));
}

inline bool wait_until_idle(ConversionJob& job, int limit_ms = 60000) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!job.busy()) loop.quit();
    });
    poll.start(2);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(limit_ms);
    if (job.busy()) loop.exec();
    if (job.busy()) return false;
    wait_for_worker(job);
    return true;
}

// The rectangle in which a control draws a text, in the control's coordinates, as its style
// lays it out: the edit field of a selector, the contents of a button or a check box, the part
// of a group box's title that lies inside the box, the contents of a label. Empty for other
// controls.
inline QRect text_room(QWidget* control, const QString& text) {
    QStyle* style = control->style();
    if (auto* selector = qobject_cast<QComboBox*>(control)) {
        QStyleOptionComboBox option;
        option.initFrom(selector);
        option.editable = selector->isEditable();
        option.frame = selector->hasFrame();
        option.currentText = text;
        return style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                     selector);
    }
    if (auto* check = qobject_cast<QCheckBox*>(control)) {
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = text;
        return style->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        return style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    }
    if (auto* group = qobject_cast<QGroupBox*>(control)) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = text;
        option.textAlignment = group->alignment();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        option.lineWidth = 1;
        const QRect title =
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        return title.intersected(group->rect());
    }
    if (auto* label = qobject_cast<QLabel*>(control)) return label->contentsRect();
    return {};
}

// How a text, in the control's font, fails to fit the room the control gives it; empty when
// it fits.
inline QString text_misfit(QWidget* control, const QString& text) {
    const QFontMetrics metrics = control->fontMetrics();
    const QSize needed(metrics.horizontalAdvance(text), metrics.height());
    const QRect room = text_room(control, text);
    if (room.width() >= needed.width() && room.height() >= needed.height()) return {};
    return QStringLiteral("\"%1\" needs %2 x %3 pixels and has %4 x %5")
        .arg(text)
        .arg(needed.width())
        .arg(needed.height())
        .arg(room.width())
        .arg(room.height());
}

// A row for every style installed on this machine, for the tests that must hold under each.
inline void add_installed_style_rows() {
    QTest::addColumn<QString>("style");
    for (const QString& key : QStyleFactory::keys()) QTest::newRow(qPrintable(key)) << key;
}

// The styles a desktop commonly gives the window; the fit tests need them installed.
inline QStringList missing_common_styles() {
    QStringList missing;
    const QStringList installed = QStyleFactory::keys();
    for (const char* style : {"Fusion", "Windows", "Adwaita", "Adwaita-Dark"}) {
        if (!installed.contains(QString::fromLatin1(style), Qt::CaseInsensitive)) {
            missing << QString::fromLatin1(style);
        }
    }
    return missing;
}

// The application's style while it lives; windows made meanwhile take it.
class StyleOverride {
  public:
    explicit StyleOverride(const QString& style) : previous_(QApplication::style()->name()) {
        QApplication::setStyle(QStyleFactory::create(style));
    }
    ~StyleOverride() { QApplication::setStyle(QStyleFactory::create(previous_)); }
    StyleOverride(const StyleOverride&) = delete;
    StyleOverride& operator=(const StyleOverride&) = delete;

  private:
    QString previous_;
};

// The context of the test program itself, with a processor that has no features.
inline AppContext test_context() {
    AppContext context;
    context.program_path = QCoreApplication::applicationFilePath().toStdString();
    context.home_folder = QDir::homePath().toStdString();
    return context;
}

}  // namespace morvick
