/*
 * Moves the keyboard focus among the dialog's controls, with the start/stop button as the
 * fallback. Nothing is stored here: the caller keeps the handle from focus_to_keep and hands it to
 * give_focus_back.
 */
#include "ui_win32/dialog_focus.h"

#include "frontend/panel_controls.h"

namespace morvick {

static HWND start_stop_button(HWND dialog) {
    return GetDlgItem(dialog, panel_id(PanelRole::start_stop_button));
}

// The dialog's own way of moving the focus, which also keeps the default button drawn right.
static void focus_control(HWND dialog, HWND control) {
    // TRUE marks the WPARAM as a control handle rather than a direction.
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

HWND focus_to_keep(HWND dialog, HWND kept) {
    const HWND focus = GetFocus();
    return focus && IsChild(dialog, focus) ? focus : kept;
}

void give_focus_back(HWND dialog, HWND kept) {
    if (!dialog || !IsWindowVisible(dialog)) return;
    const bool usable = kept && IsWindow(kept) && IsChild(dialog, kept) && IsWindowEnabled(kept);
    focus_control(dialog, usable ? kept : start_stop_button(dialog));
}

void move_focus_off_run_locked_controls(HWND dialog) {
    const HWND focus = GetFocus();
    for (PanelRole role : kRunLockedControls) {
        // Without the null test, no focus would match a control missing from the dialog.
        if (focus && focus == GetDlgItem(dialog, panel_id(role))) {
            focus_control(dialog, start_stop_button(dialog));
            return;
        }
    }
}

}  // namespace morvick
