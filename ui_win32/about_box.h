#pragma once

#include "ui_win32/app_context.h"

namespace morvick {

// Opens About box 105 modally, owned by the main window; returns when it is closed.
void show_about_box(const AppContext& app);

}  // namespace morvick
