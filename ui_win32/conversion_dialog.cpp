#include "ui_win32/conversion_dialog.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "app/standard_conversions.h"
#include "frontend/panel_controls.h"
#include "frontend/panel_fit.h"
#include "frontend/selector_entries.h"
#include "frontend/split_path.h"
#include "frontend/window_resources.h"
#include "platform/default_folders.h"
#include "platform/wide_text_win32.h"
#include "ui_win32/accessible_names.h"
#include "ui_win32/folder_choosers.h"

namespace morvick {

ConversionPanel::ConversionPanel(AppContext& context)
    : app(context), reporter(context), job(reporter, standard_conversions()) {}

// Empty until WM_INITDIALOG has stored it.
static ConversionPanel* panel_of(HWND dialog) {
    return reinterpret_cast<ConversionPanel*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

static void show_folder(HWND dialog, int id, const std::string& folder) {
    SetDlgItemTextW(dialog, id, wide_from_utf8(folder).c_str());
}

static void fill_selector(HWND dialog, int id, std::span<const SelectorEntry> entries,
                          int initial_index) {
    const HWND box = GetDlgItem(dialog, id);
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    for (const SelectorEntry& entry : entries) {
        const std::wstring text = wide_from_utf8(entry.text);
        const LRESULT index =
            SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (index >= 0) SendMessageW(box, CB_SETITEMDATA, index, entry.value);
    }
    SendMessageW(box, CB_SETCURSEL, initial_index, 0);
}

// The item value of a selector's current entry; the given one when nothing is selected.
static int32_t selected_value(HWND dialog, int id, int32_t otherwise) {
    const HWND box = GetDlgItem(dialog, id);
    const LRESULT index = SendMessageW(box, CB_GETCURSEL, 0, 0);
    if (index < 0) return otherwise;
    return static_cast<int32_t>(SendMessageW(box, CB_GETITEMDATA, index, 0));
}

// Where a control lies in the dialog's client area, in pixels.
static PixelRect placement_of(HWND dialog, HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

static void place(HWND control, const PixelRect& rect) {
    MoveWindow(control, rect.x, rect.y, rect.width, rect.height, TRUE);
}

static int text_width(HDC dc, std::string_view text) {
    const std::wstring wide = wide_from_utf8(text);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    return size.cx;
}

// The width of a closed selector's frame, drop-down button and the margins around its entry:
// all of the box but the room in which the entry's text is drawn.
static int box_parts_width(HWND box) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    RECT outer{};
    GetWindowRect(box, &outer);
    if (!GetComboBoxInfo(box, &info)) return GetSystemMetrics(SM_CXVSCROLL);
    const int inner_margins = 2 * GetSystemMetrics(SM_CXEDGE);
    return (outer.right - outer.left) - (info.rcItem.right - info.rcItem.left) + inner_margins;
}

// Widens the percent text and the selectors where the dialog's font needs more room than the
// layout gives, by the rules the windows share.
static void fit_controls_to_font(HWND dialog) {
    const HDC dc = GetDC(dialog);
    const HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(dialog, WM_GETFONT, 0, 0)));

    const HWND bar = GetDlgItem(dialog, panel_id(PanelRole::progress_bar));
    const HWND percent = GetDlgItem(dialog, panel_id(PanelRole::percent_text));
    const ProgressRow fitted =
        fit_percent_text({placement_of(dialog, bar), placement_of(dialog, percent)},
                         text_width(dc, widest_percent_text()));
    place(bar, fitted.bar);
    place(percent, fitted.percent_text);

    const std::array<HWND, 2> boxes{GetDlgItem(dialog, panel_id(PanelRole::resolution_selector)),
                                    GetDlgItem(dialog, panel_id(PanelRole::file_selector))};
    std::vector<int> layout_widths;
    int parts = 0;
    for (HWND box : boxes) {
        layout_widths.push_back(placement_of(dialog, box).width);
        parts = std::max(parts, box_parts_width(box));
    }
    std::vector<int> entry_widths;
    for (const SelectorEntry& entry : kResolutionEntries) {
        entry_widths.push_back(text_width(dc, entry.text));
    }
    for (const SelectorEntry& entry : kFileEntries)
        entry_widths.push_back(text_width(dc, entry.text));
    const int width = fit_selector_width(layout_widths, parts, entry_widths);
    // A drop-down list's height is that of its opened list, as the layout gives it.
    RECT list{0, 0, 0, panel_control(PanelRole::resolution_selector).rect.height};
    MapDialogRect(dialog, &list);
    for (HWND box : boxes) {
        SetWindowPos(box, nullptr, 0, 0, width, list.bottom,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    SelectObject(dc, previous);
    ReleaseDC(dialog, dc);
}

static void init_conversion_dialog(HWND dialog, ConversionPanel& panel) {
    fill_selector(dialog, panel_id(PanelRole::resolution_selector), kResolutionEntries,
                  kInitialResolutionIndex);
    fill_selector(dialog, panel_id(PanelRole::file_selector), kFileEntries, kInitialFileIndex);
    fit_controls_to_font(dialog);
    SendDlgItemMessageW(dialog, panel_id(PanelRole::progress_bar), PBM_SETRANGE, 0,
                        MAKELPARAM(0, kProgressRange));
    JobSettings& settings = panel.job.settings;
    settings.game_folder = default_game_folder();
    show_folder(dialog, panel_id(PanelRole::game_folder_field), settings.game_folder);
    // The program's own folder, with its trailing separator; the path is UTF-8.
    settings.output_folder = folder_of(panel.app.program_path, windows_unicode_path_rules());
    show_folder(dialog, panel_id(PanelRole::output_folder_field), settings.output_folder);
    DragAcceptFiles(dialog, TRUE);
    name_dialog_controls(dialog);
}

static void press_start_stop(HWND dialog, ConversionPanel& panel) {
    const int32_t mode = selected_value(dialog, panel_id(PanelRole::resolution_selector),
                                        kResolutionEntries[kInitialResolutionIndex].value);
    const int32_t files = selected_value(dialog, panel_id(PanelRole::file_selector),
                                         kFileEntries[kInitialFileIndex].value);
    start_or_cancel(panel.job, output_mode_of_value(mode), file_selection_of_value(files),
                    panel.reporter);
}

static void browse_game_folder(HWND dialog, ConversionPanel& panel) {
    JobSettings& settings = panel.job.settings;
    settings.game_folder = choose_game_folder(dialog, settings.game_folder);
    show_folder(dialog, panel_id(PanelRole::game_folder_field), settings.game_folder);
}

static void browse_output_folder(HWND dialog, ConversionPanel& panel) {
    // The field's text is only where the browser opens; what is typed there is never taken.
    std::array<wchar_t, MAX_PATH> shown{};
    GetDlgItemTextW(dialog, panel_id(PanelRole::output_folder_field), shown.data(),
                    static_cast<int>(shown.size()));
    JobSettings& settings = panel.job.settings;
    settings.output_folder =
        choose_output_folder(dialog, std::wstring(shown.data()), settings.output_folder);
    show_folder(dialog, panel_id(PanelRole::output_folder_field), settings.output_folder);
}

static void run_command(HWND dialog, ConversionPanel& panel, int command) {
    // The folders change only while no job runs: their buttons are disabled during a run.
    // Enter sends the default button's command, that of the start/stop button.
    switch (command) {
        case panel_id(PanelRole::start_stop_button):
            press_start_stop(dialog, panel);
            break;
        case panel_id(PanelRole::game_browse_button):
            if (!panel.job.busy()) browse_game_folder(dialog, panel);
            break;
        case panel_id(PanelRole::output_browse_button):
            if (!panel.job.busy()) browse_output_folder(dialog, panel);
            break;
        default:
            // Escape (IDCANCEL) would hide this panel for good and leave an empty window, so
            // it does nothing; the notifications of the fields and selectors are ignored.
            break;
    }
}

// A drop is taken and let go: it has no effect on the folders or the run.
static void ignore_drop(HDROP drop) {
    std::array<wchar_t, 256> name{};
    DragQueryFileW(drop, 0, name.data(), static_cast<UINT>(name.size()));
    DragFinish(drop);
}

// Keeps the wait cursor over the dialog while a job runs.
static bool set_run_cursor(HWND dialog, const ConversionPanel& panel) {
    if (!panel.job.busy()) return false;
    SetCursor(panel.app.wait_cursor);
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
    return true;
}

static INT_PTR CALLBACK conversion_dialog_proc(HWND dialog, UINT message, WPARAM wparam,
                                               LPARAM lparam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* panel = reinterpret_cast<ConversionPanel*>(lparam);
            SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(panel));
            init_conversion_dialog(dialog, *panel);
            return TRUE;
        }
        case WM_COMMAND:
            if (ConversionPanel* panel = panel_of(dialog))
                run_command(dialog, *panel, LOWORD(wparam));
            return FALSE;
        case WM_DROPFILES:
            ignore_drop(reinterpret_cast<HDROP>(wparam));
            return FALSE;
        case WM_SETCURSOR: {
            const ConversionPanel* panel = panel_of(dialog);
            return panel && set_run_cursor(dialog, *panel) ? TRUE : FALSE;
        }
        case WM_DESTROY:
            clear_dialog_control_names(dialog);
            return FALSE;
        case kRunOnWindowThread:
            run_sent_action(lparam);
            return TRUE;
        default:
            return FALSE;
    }
}

HWND create_conversion_dialog(ConversionPanel& panel) {
    panel.app.dialog = CreateDialogParamW(
        panel.app.instance, MAKEINTRESOURCEW(kConversionDialogResource), panel.app.main_window,
        conversion_dialog_proc, reinterpret_cast<LPARAM>(&panel));
    return panel.app.dialog;
}

void stop_job_and_wait(ConversionPanel& panel) {
    panel.reporter.close();
    request_cancel(panel.job);
    while (panel.job.busy()) {
        // Peeking carries out the messages other threads send to this one.
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_SENDMESSAGE);
    }
    wait_for_worker(panel.job);
}

}  // namespace morvick
