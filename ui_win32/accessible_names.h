#pragma once

#include <windows.h>

#include <string_view>

namespace morvick {

// Gives the conversion dialog's controls the names and descriptions a screen reader reads,
// from the labels that tell what each is for, through the system's accessibility property
// service. The dialog keeps its tab and stacking order, in which a label does not always
// come just before its control, so the names are set on the controls themselves.
void name_dialog_controls(HWND dialog);

// Names the progress bar by the status line's new text and tells a screen reader so.
void name_progress_bar(HWND dialog, std::string_view status);

// Takes the names off again; called as the dialog is destroyed.
void clear_dialog_control_names(HWND dialog);

}  // namespace morvick
