/*
 * Carries a job's reports over to the dialog's thread. Each report wraps one dialog call in an
 * action, with any text converted to QString beforehand, and hands it to on_ui_thread. That runs
 * the action at once, queues it and waits, or drops it when the dialog is closing.
 */
#include "ui/dialog_reporter.h"

#include <QMetaObject>
#include <QString>
#include <QThread>

#include "ui/conversion_dialog.h"

namespace morvick {

static QString to_qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The caller is blocked until a queued action has run, which is what lets the lambdas hold
// references to its locals. On the dialog's own thread the action must run directly, because a
// blocking queued call to the same thread would deadlock.
void DialogReporter::on_ui_thread(const std::function<void()>& action) {
    if (dialog_.closing()) return;
    if (QThread::currentThread() == dialog_.thread()) {
        action();
        return;
    }
    // The window may have started closing while this call waited in the queue.
    QMetaObject::invokeMethod(
        &dialog_,
        [this, &action] {
            if (!dialog_.closing()) action();
        },
        Qt::BlockingQueuedConnection);
}

void DialogReporter::job_started() {
    on_ui_thread([this] { dialog_.enter_running_state(); });
}

void DialogReporter::set_progress(int32_t per_mille) {
    on_ui_thread([this, per_mille] { dialog_.show_progress(per_mille); });
}

void DialogReporter::set_status(std::string_view text) {
    const QString status = to_qstring(text);
    on_ui_thread([this, &status] { dialog_.show_status(status); });
}

void DialogReporter::show_message(const Message& message) {
    const QString text = to_qstring(message.text);
    const QString title = to_qstring(message.caption);
    const MessageSource source = message.source;
    on_ui_thread([this, &text, &title, source] { dialog_.show_message_box(text, title, source); });
}

void DialogReporter::job_finished() {
    on_ui_thread([this] { dialog_.leave_running_state(); });
}

}  // namespace morvick
