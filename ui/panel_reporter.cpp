/*
 * Relays job reports to the panel, whose widgets may be touched only on their own thread. The
 * public methods pack their arguments into an action, and on_ui_thread decides whether it runs
 * directly, through the panel's event queue or not at all.
 */
#include "ui/panel_reporter.h"

#include <QMetaObject>
#include <QString>
#include <QThread>

#include "ui/conversion_panel.h"
#include "ui/qt_text.h"

namespace morvick {

void PanelReporter::on_ui_thread(const std::function<void()>& action) {
    // Tested before queuing too, so that a worker does not start a blocking wait on a window that
    // is already closing.
    if (panel_.closing()) return;
    if (QThread::currentThread() == panel_.thread()) {
        action();
        return;
    }
    // The window may have started closing while this call waited in the queue.
    QMetaObject::invokeMethod(
        &panel_,
        [this, &action] {
            if (!panel_.closing()) action();
        },
        Qt::BlockingQueuedConnection);
}

void PanelReporter::job_started() {
    on_ui_thread([this] { panel_.enter_running_state(); });
}

void PanelReporter::set_progress(int32_t per_mille) {
    on_ui_thread([this, per_mille] { panel_.show_progress(per_mille); });
}

void PanelReporter::set_status(std::string_view text) {
    const QString status = from_utf8(text);
    on_ui_thread([this, &status] { panel_.show_status(status); });
}

// The lambda refers to the local strings, which stay alive because on_ui_thread returns only after
// the action. A worker therefore stays blocked until show_message_box returns.
void PanelReporter::show_message(const Message& message) {
    const QString text = from_utf8(message.text);
    const QString title = from_utf8(message.caption);
    const MessageSource source = message.source;
    on_ui_thread([this, &text, &title, source] { panel_.show_message_box(text, title, source); });
}

void PanelReporter::job_finished() {
    on_ui_thread([this] { panel_.leave_running_state(); });
}

}  // namespace morvick
