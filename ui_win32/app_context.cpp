#include "ui_win32/app_context.h"

#include <commctrl.h>
#include <objbase.h>

#include <vector>

#include "platform/wide_text_win32.h"

namespace morvick {

// The program's own path, however long: the buffer grows until the path fits, up to the
// longest path the system knows.
static std::string program_path() {
    constexpr DWORD kLongestPath = 32768;
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0) return {};
        if (length < size) return utf8_from_wide(std::wstring_view(buffer.data(), length));
        if (size >= kLongestPath) return {};
        buffer.resize(size * 2);
    }
}

void init_app_context(AppContext& app, HINSTANCE instance, HWND main_window) {
    app.instance = instance;
    app.main_window = main_window;
    app.window_thread = GetCurrentThreadId();
    app.program_path = program_path();
    app.cpu = probe_cpu_features();
    // The progress bar's window class comes from the common controls; the folder browser
    // needs COM. Neither result matters to the window.
    InitCommonControls();
    CoInitialize(nullptr);
}

}  // namespace morvick
