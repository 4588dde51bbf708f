#include "ui_win32/main_window.h"

#include <shellapi.h>

#include "frontend/home_page.h"
#include "frontend/menu_commands.h"
#include "frontend/window_resources.h"
#include "platform/wide_text_win32.h"
#include "ui_win32/about_box.h"
#include "ui_win32/dialog_focus.h"

#ifndef MORVICK_HOME_PAGE
#error "MORVICK_HOME_PAGE must name the home page address, or be empty"
#endif

namespace morvick {

// Moved and minimised, never resized or maximised.
static constexpr DWORD kMainWindowStyle =
    WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
static constexpr DWORD kMainWindowExStyle = WS_EX_ACCEPTFILES;

// Null until WM_NCCREATE has stored the pointer, so callers test the result before using it.
static ConversionPanel* panel_of(HWND window) {
    return reinterpret_cast<ConversionPanel*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// A running job is stopped and waited for before the windows go.
static void close_main_window(HWND window) {
    // The wait has to come before DestroyWindow: a worker that is still running sends its calls to
    // the dialog, which goes away with this window.
    if (ConversionPanel* panel = panel_of(window)) stop_job_and_wait(*panel);
    DestroyWindow(window);
}

// The home page address, opened by the shell with the show command 0; without an address, the
// README beside the program, whose viewer is shown in a normal window, since one started
// hidden would never be seen. Whether either could be opened is not reported.
static void open_home_page(const AppContext& app) {
    const std::optional<HomePageTarget> target = home_page_target(
        MORVICK_HOME_PAGE, app.program_path, windows_unicode_path_rules(),
        [](const std::string& path) {
            const DWORD attributes = GetFileAttributesW(wide_from_utf8(path).c_str());
            return attributes != INVALID_FILE_ATTRIBUTES &&
                   !(attributes & FILE_ATTRIBUTE_DIRECTORY);
        });
    if (!target) return;
    ShellExecuteW(nullptr, nullptr, wide_from_utf8(target->location).c_str(), nullptr, nullptr,
                  target->is_local_file ? SW_SHOWNORMAL : SW_HIDE);
}

static void run_menu_command(HWND window, int command) {
    switch (command) {
        case static_cast<int>(MenuCommand::exit):
            close_main_window(window);
            break;
        case static_cast<int>(MenuCommand::home_page):
            if (ConversionPanel* panel = panel_of(window)) open_home_page(panel->app);
            break;
        case static_cast<int>(MenuCommand::about):
            if (ConversionPanel* panel = panel_of(window)) show_about_box(panel->app);
            break;
        default:
            break;
    }
}

static LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_NCCREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            break;
        }
        case WM_COMMAND:
            run_menu_command(window, LOWORD(wparam));
            return 0;
        case WM_ACTIVATE:
            // The panel's focused control is kept while another window is active and gets the
            // keyboard back on return; the window itself never takes it (unless minimised).
            if (ConversionPanel* panel = panel_of(window); panel && panel->app.dialog) {
                if (LOWORD(wparam) == WA_INACTIVE) {
                    panel->kept_focus = focus_to_keep(panel->app.dialog, panel->kept_focus);
                } else if (!HIWORD(wparam)) {
                    give_focus_back(panel->app.dialog, panel->kept_focus);
                    return 0;
                }
            }
            break;
        case WM_SETFOCUS:
            if (ConversionPanel* panel = panel_of(window); panel && panel->app.dialog) {
                give_focus_back(panel->app.dialog, panel->kept_focus);
                return 0;
            }
            break;
        case WM_CLOSE:
            close_main_window(window);
            return 0;
        case WM_DESTROY:
            if (ConversionPanel* panel = panel_of(window); panel && panel->app.dialog) {
                DestroyWindow(panel->app.dialog);
                panel->app.dialog = nullptr;
            }
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

static void register_window_class(HINSTANCE instance, const std::wstring& name) {
    WNDCLASSW window_class{};
    window_class.style = CS_OWNDC;
    window_class.lpfnWndProc = main_window_proc;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kAppIconResource));
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // No background: the dialog covers the whole client area.
    window_class.lpszClassName = name.c_str();
    RegisterClassW(&window_class);
}

// Sizes the main window so that its client area is exactly the dialog, then places the
// dialog at the client area's origin.
static void fit_to_dialog(HWND window, HWND dialog) {
    RECT dialog_rect{};
    GetWindowRect(dialog, &dialog_rect);
    const int width = dialog_rect.right - dialog_rect.left;
    const int height = dialog_rect.bottom - dialog_rect.top;
    RECT outer{0, 0, width, height};
    // The rectangle grows outward from 0,0, so left and top turn negative and the outer size is
    // the difference of the edges. With 3-pixel borders and 42 pixels of frame, caption and menu
    // on top, a 400 by 300 dialog gives -3, -42, 403, 303, hence 406 by 345. TRUE counts the menu
    // bar.
    AdjustWindowRectEx(&outer, kMainWindowStyle, TRUE, kMainWindowExStyle);
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    MoveWindow(dialog, 0, 0, width, height, TRUE);
}

bool create_main_window(ConversionPanel& panel, HINSTANCE instance) {
    AppContext& app = panel.app;
    app.instance = instance;
    app.main_window = nullptr;
    app.dialog = nullptr;
    const std::wstring class_name = wide_from_utf8(kMainWindowClass);
    register_window_class(instance, class_name);
    app.arrow_cursor = LoadCursorW(nullptr, IDC_ARROW);
    app.wait_cursor = LoadCursorW(nullptr, IDC_WAIT);
    const HMENU menu = LoadMenuW(instance, MAKEINTRESOURCEW(kMainMenuResource));
    const HWND window = CreateWindowExW(
        kMainWindowExStyle, class_name.c_str(), wide_from_utf8(kMainWindowTitle).c_str(),
        kMainWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, 128, 128, nullptr, menu, instance, &panel);
    if (!window) return false;
    init_app_context(app, instance, window);
    if (create_conversion_dialog(panel)) fit_to_dialog(window, app.dialog);
    DragAcceptFiles(window, TRUE);
    ShowWindow(window, SW_SHOW);
    return true;
}

void run_message_loop(const AppContext& app) {
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on an error, so the comparison with 0 ends the loop
    // in both cases.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // A message that IsDialogMessageW accepts has already been processed, so dispatching it
        // again would handle it twice.
        if (app.dialog && IsDialogMessageW(app.dialog, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace morvick
