#pragma once

#include "ui_win32/conversion_dialog.h"

namespace morvick {

// Registers the window class, creates the main window with its menu, fills the application
// context, creates the conversion dialog inside it, fits the window around the dialog and
// shows it. False when the main window could not be created.
bool create_main_window(ConversionPanel& panel, HINSTANCE instance);

// Fetches and dispatches messages until the main window is gone; the conversion dialog
// handles its keyboard (Tab, Enter, the arrows) first.
void run_message_loop(const AppContext& app);

}  // namespace morvick
