#include "ui_win32/parent_console.h"

#include <windows.h>

#include <cstdio>

namespace morvick {

namespace {

// A handle that leads to a console, a file or a pipe.
bool leads_somewhere(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

bool use_parent_console() {
    // Redirected by the caller (a file, a pipe), or given a console already: as they are.
    if (leads_somewhere(STD_OUTPUT_HANDLE)) return true;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    // The C streams were set up before the console was there.
    FILE* ignored = nullptr;
    if (freopen_s(&ignored, "CONOUT$", "w", stdout) != 0) return false;
    if (!leads_somewhere(STD_ERROR_HANDLE)) freopen_s(&ignored, "CONOUT$", "w", stderr);
    return true;
}

}  // namespace morvick
