/*
 * Shows a job's start, progress, status, messages and end in the dialog, whichever thread reports
 * them. Each report becomes an action for on_window_thread, which runs it directly on the window's
 * thread or sends its address to the dialog for run_sent_action. Once closing() holds, reports are
 * dropped.
 */
#include "ui_win32/panel_reporter.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <string>

#include "frontend/panel_controls.h"
#include "frontend/window_resources.h"
#include "job/progress_text.h"
#include "platform/wide_text_win32.h"
#include "ui_win32/accessible_names.h"
#include "ui_win32/dialog_focus.h"

namespace morvick {

// The inputs a run locks, in the order they are disabled and enabled again.
static void set_inputs_enabled(HWND dialog, bool enabled) {
    for (PanelRole role : kRunLockedControls) {
        EnableWindow(GetDlgItem(dialog, panel_id(role)), enabled ? TRUE : FALSE);
    }
}

static void set_text(HWND dialog, int id, std::string_view text) {
    SetDlgItemTextW(dialog, id, wide_from_utf8(text).c_str());
}

// The sender still owns the function object, so it is called here but not freed.
void run_sent_action(LPARAM action) {
    (*reinterpret_cast<const std::function<void()>*>(action))();
}

void PanelReporter::on_window_thread(const std::function<void()>& action) {
    if (closing()) return;
    if (GetCurrentThreadId() == app_.window_thread) {
        action();
        return;
    }
    // The window may start closing while this call waits; the action checks again there.
    const std::function<void()> unless_closing = [this, &action] {
        if (!closing()) action();
    };
    // SendMessageW returns only after the action has been handled, so the pointer to this local
    // and the references captured by the callers stay valid. A posted message would outlive them.
    SendMessageW(app_.dialog, kRunOnWindowThread, 0, reinterpret_cast<LPARAM>(&unless_closing));
}

void PanelReporter::job_started() {
    on_window_thread([this] {
        SetCursor(app_.wait_cursor);
        // This has to come before the disabling, since a disabled control that kept the focus
        // would swallow the keyboard.
        move_focus_off_run_locked_controls(app_.dialog);
        set_inputs_enabled(app_.dialog, false);
        set_text(app_.dialog, panel_id(PanelRole::start_stop_button), kStopText);
    });
}

void PanelReporter::set_progress(int32_t per_mille) {
    on_window_thread([this, per_mille] {
        const ProgressDisplay display = progress_display(per_mille);
        // Only the bar is clamped; the percent text is shown as computed.
        const int position = std::clamp(display.bar_position, 0, kProgressRange);
        SendDlgItemMessageW(app_.dialog, panel_id(PanelRole::progress_bar), PBM_SETPOS, position,
                            0);
        set_text(app_.dialog, panel_id(PanelRole::percent_text), display.percent_text);
    });
}

void PanelReporter::set_status(std::string_view text) {
    on_window_thread([this, text] {
        set_text(app_.dialog, panel_id(PanelRole::status_line), text);
        name_progress_bar(app_.dialog, text);
    });
}

void PanelReporter::show_message(const Message& message) {
    on_window_thread([this, &message] {
        // The record coder's own message belongs to the main window, every other to the dialog.
        const HWND owner =
            message.source == MessageSource::record_coder ? app_.main_window : app_.dialog;
        // The box is modal, so a worker reporting a message waits until the user closes it.
        MessageBoxW(owner, wide_from_utf8(message.text).c_str(),
                    wide_from_utf8(message.caption).c_str(), MB_OK);
    });
}

void PanelReporter::job_finished() {
    on_window_thread([this] {
        // Undoes job_started except for the focus, which stays where it is.
        set_inputs_enabled(app_.dialog, true);
        set_text(app_.dialog, panel_id(PanelRole::start_stop_button), kStartText);
        SetCursor(app_.arrow_cursor);
    });
}

}  // namespace morvick
