#pragma once

#include <windows.h>

namespace morvick {

// The conversion dialog is a child panel of the main window, so the activation of the main
// window never reaches the dialog's own focus memory, and the window itself would take the
// keyboard after every box and chooser. The main window keeps the focus for the panel instead,
// as dialogs do for their controls.

// On deactivation: the dialog's control with the focus, or the one kept before when the focus
// is elsewhere.
HWND focus_to_keep(HWND dialog, HWND kept);

// On activation: the kept control gets the focus again, or the start/stop button when there is
// none or it has been disabled since.
void give_focus_back(HWND dialog, HWND kept);

// Before a run disables its controls: a control with the focus that is about to be disabled
// passes it to the start/stop button, so that Enter stops the run it started.
void move_focus_off_run_locked_controls(HWND dialog);

}  // namespace morvick
