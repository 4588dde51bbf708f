// Drives morvick.exe the way a user would, through its windows: finds the conversion dialog,
// checks its controls, menu and start state, the names a screen reader reads of its controls,
// chooses the game folder in the open-file dialog and the output folder in the folder browser,
// works the dialog with the keyboard (Tab and Enter, through the refusal of a mode and a run
// stopped with Enter), starts a run with Enter, waits for the completion message, checks that every
// text fits its control and dismisses it, checks the end state and closes the program. After each
// box and chooser the keyboard must be on a control of the dialog. Optionally saves a picture of
// the window as PNG. usage: window_driver MORVICK_EXE GAME_FOLDER OUTPUT_FOLDER [SCREENSHOT_PNG]
#include <windows.h>
// (kept apart: the control headers build on the types of windows.h)
#include <commctrl.h>
#include <oleacc.h>
#include <png.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frontend/about_controls.h"
#include "frontend/menu_commands.h"
#include "frontend/panel_controls.h"
#include "frontend/panel_fit.h"
#include "frontend/selector_entries.h"
#include "frontend/window_resources.h"
#include "job/output_mode.h"
#include "platform/wide_text_win32.h"

namespace {

using morvick::AboutRole;
using morvick::ControlKind;
using morvick::PanelRole;
using morvick::utf8_from_wide;
using morvick::wide_from_utf8;

HWND item(HWND dialog, PanelRole role) {
    return GetDlgItem(dialog, morvick::panel_id(role));
}

std::string role_name(int id) {
    return id == morvick::kNoControlId ? std::string("without identifier") : std::to_string(id);
}

// Starts a program and checks its windows from another process, using window messages. A failed
// check is printed and counted here and the run goes on, so one pass reports as many mismatches as
// it can; the count decides the exit status. Messages that read state are sent, while those that
// open or close a modal window are posted and followed by polling, because a sent one could hold
// the driver until that window closed. The start state has to be read before the folder choices
// and the run change it.
int failures = 0;

// Callers build the description even when the check passes, and a text_of inside it asks the
// window a second time, so a text that is changing may print differently from the one compared.
void check(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "FAIL: %s\n", what.c_str());
    ++failures;
}

// Asks the window itself: GetWindowText gives only the creation text of another process's
// edit field.
std::string text_of(HWND window) {
    // The buffer starts as zeros, so a null window, such as a control that was not found, reads as
    // an empty text. Texts beyond 1023 characters are cut.
    wchar_t text[1024] = {};
    SendMessageW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    return utf8_from_wide(text);
}

std::string class_of(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return utf8_from_wide(name);
}

// Polls until found gives a window, for at most seconds.
HWND wait_for(const std::function<HWND()>& found, int seconds) {
    // Twenty tries a second, 50 ms apart: 30 seconds are 600 tries. The time found itself takes
    // comes on top.
    for (int i = 0; i < seconds * 20; ++i) {
        if (HWND window = found()) return window;
        Sleep(50);
    }
    return nullptr;
}

bool wait_until(const std::function<bool()>& done, int seconds) {
    // HWND(1) only marks success so that wait_for can be reused; it is never used as a window.
    return wait_for([&] { return done() ? HWND(1) : nullptr; }, seconds) != nullptr;
}

// A visible dialog-class top-level window of the process, other than the ones given.
HWND find_process_dialog(DWORD process, const std::string& caption) {
    // EnumWindows takes a plain function pointer, so the callback cannot capture anything and gets
    // its input and result through this struct.
    struct Search {
        DWORD process;
        const std::string* caption;
        HWND found;
    } search{process, &caption, nullptr};
    // Only top-level windows are enumerated. The conversion dialog is a child of the main window,
    // so it is never found here, even when the caption is empty.
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD owner_process = 0;
            GetWindowThreadProcessId(window, &owner_process);
            if (owner_process != s->process || !IsWindowVisible(window)) return TRUE;
            // #32770 is the system's window class for dialog boxes, message boxes included.
            if (class_of(window) != "#32770") return TRUE;
            // An empty caption accepts the first visible dialog of the process.
            if (!s->caption->empty() && text_of(window) != *s->caption) return TRUE;
            s->found = window;
            // FALSE ends the enumeration at the first match; without one, found stays null.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The window class that realises each kind of control.
const char* window_class_of(ControlKind kind) {
    switch (kind) {
        case ControlKind::default_button:
        case ControlKind::push_button:
        case ControlKind::check_box:
        case ControlKind::group_box:
            return "Button";
        case ControlKind::folder_field:
            return "Edit";
        case ControlKind::selector:
            return "ComboBox";
        case ControlKind::progress_bar:
            return "msctls_progress32";
        default:
            return "Static";
    }
}

// The dialog's controls in creation (tab) order: identifier, class, initial text and tab stop
// as the shared table gives them. The folder fields' texts are the folders and the selectors'
// their entries, checked apart.
void check_controls(HWND dialog) {
    HWND child = GetWindow(dialog, GW_CHILD);
    for (const morvick::PanelControl& expected : morvick::kPanelControls) {
        if (!child) {
            check(false, "dialog has fewer controls than expected");
            return;
        }
        const std::string where =
            "control " + role_name(expected.id) + " (" + window_class_of(expected.kind) + ")";
        const int id = GetDlgCtrlID(child);
        check(expected.id == morvick::kNoControlId ? (id == -1 || id == 0xFFFF) : id == expected.id,
              where + ": identifier " + std::to_string(id));
        check(class_of(child) == window_class_of(expected.kind),
              where + ": class " + class_of(child));
        if (expected.kind != ControlKind::folder_field && expected.kind != ControlKind::selector) {
            check(text_of(child) == expected.text, where + ": text \"" + text_of(child) + "\"");
        }
        const bool tab_stop = (GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP) != 0;
        check(tab_stop == morvick::is_tab_stop(expected.kind), where + ": tab stop");
        child = GetWindow(child, GW_HWNDNEXT);
    }
    check(child == nullptr, "dialog has more controls than expected");
}

// N comes from the table's type, so the expected count follows the table when entries are added.
template <size_t N>
void check_selector(HWND dialog, int id, const std::array<morvick::SelectorEntry, N>& entries,
                    int initial) {
    const HWND box = GetDlgItem(dialog, id);
    const std::string where = "selector " + std::to_string(id);
    check(SendMessageW(box, CB_GETCOUNT, 0, 0) == static_cast<LRESULT>(N), where + ": count");
    for (size_t i = 0; i < N; ++i) {
        wchar_t text[256] = {};
        // CB_GETLBTEXT takes no buffer size, so the length is asked first; 255 characters and the
        // terminator just fit. For a longer or missing entry the text stays empty and the check
        // below reports it.
        if (SendMessageW(box, CB_GETLBTEXTLEN, i, 0) < 256) {
            SendMessageW(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        }
        check(utf8_from_wide(text) == entries[i].text,
              where + ": entry " + std::to_string(i) + " reads \"" + utf8_from_wide(text) + "\"");
        check(SendMessageW(box, CB_GETITEMDATA, i, 0) == entries[i].value,
              where + ": value of entry " + std::to_string(i));
    }
    check(SendMessageW(box, CB_GETCURSEL, 0, 0) == initial, where + ": initial selection");
}

bool ends_with(const std::string& text, const std::string& end) {
    // The size test comes first because the subtraction would wrap around for a text shorter than
    // end.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void check_start_state(HWND main_window, HWND dialog, const std::string& program_folder) {
    const LONG style = GetWindowLongW(dialog, GWL_STYLE);
    check((style & WS_CHILD) && !(style & WS_CAPTION), "dialog is a child without caption");
    check((GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0, "dialog accepts drops");
    const LONG main_style = GetWindowLongW(main_window, GWL_STYLE);
    check(!(main_style & WS_THICKFRAME) && !(main_style & WS_MAXIMIZEBOX) &&
              (main_style & WS_MINIMIZEBOX),
          "main window can be minimised but not resized or maximised");
    RECT client{}, panel{};
    GetClientRect(main_window, &client);
    GetWindowRect(dialog, &panel);
    check(client.right == panel.right - panel.left && client.bottom == panel.bottom - panel.top,
          "the main window's client area is the dialog");
    const std::string game = text_of(item(dialog, PanelRole::game_folder_field));
    check(ends_with(game, "\\hasuro\\MOORWREN VASTELIN\\"), "default game folder: " + game);
    const std::string output = text_of(item(dialog, PanelRole::output_folder_field));
    check(output == program_folder, "default output folder: " + output);
    const HWND progress = item(dialog, PanelRole::progress_bar);
    check(SendMessageW(progress, PBM_GETRANGE, FALSE, 0) == morvick::kProgressRange,
          "progress range ends at 100");
    check(SendMessageW(progress, PBM_GETPOS, 0, 0) == 0, "progress starts at 0");
    for (PanelRole role : {PanelRole::game_folder_field, PanelRole::output_folder_field}) {
        check((GetWindowLongW(item(dialog, role), GWL_STYLE) & ES_READONLY) != 0,
              "folder field " + std::to_string(morvick::panel_id(role)) + " is read-only");
    }
}

// What a screen reader reads of a control: the name and description of its accessible
// object.
struct AccessibleText {
    bool found = false;
    std::string name;
    std::string description;
};

AccessibleText accessible_text(HWND control) {
    IAccessible* object = nullptr;
    const HRESULT found =
        AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                   reinterpret_cast<void**>(&object));
    if (FAILED(found) || !object) return {};
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    AccessibleText text{true, {}, {}};
    BSTR name = nullptr;
    if (object->get_accName(self, &name) == S_OK && name) text.name = utf8_from_wide(name);
    BSTR description = nullptr;
    if (object->get_accDescription(self, &description) == S_OK && description) {
        text.description = utf8_from_wide(description);
    }
    SysFreeString(name);
    SysFreeString(description);
    object->Release();
    return text;
}

// Wine's accessibility layer has no property service (setting a name answers "not
// implemented") and names a control by its own text, an edit field by the label just before
// it: there only those names can be read back.
bool under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Each control a label describes is named, or for a browse button described, by the label's
// text; the progress bar by the status line's current text. The browse buttons and the
// start/stop button are named by their visible texts.
void check_accessible_names(HWND dialog) {
    const bool wine = under_wine();
    for (const morvick::PanelLabelling& labelling : morvick::kPanelLabelling) {
        const morvick::PanelControl& control = morvick::panel_control(labelling.control);
        const HWND window = item(dialog, labelling.control);
        const std::string where = "control " + role_name(control.id);
        const AccessibleText text = accessible_text(window);
        check(text.found, where + ": an accessible object");
        const std::string label = labelling.label == PanelRole::status_line
                                      ? text_of(item(dialog, PanelRole::status_line))
                                      : std::string(morvick::panel_control(labelling.label).text);
        if (labelling.use == morvick::LabelUse::description) {
            check(text.name == text_of(window), where + ": named \"" + text.name + "\"");
            if (!wine) {
                check(text.description == label,
                      where + ": described as \"" + text.description + "\"");
            }
        } else if (!wine || control.kind == ControlKind::folder_field) {
            check(text.name == label, where + ": named \"" + text.name + "\"");
        }
    }
    const HWND start = item(dialog, PanelRole::start_stop_button);
    const std::string start_name = accessible_text(start).name;
    check(start_name == text_of(start), "the start/stop button is named \"" + start_name + "\"");
}

// The keyboard as the user has it: the window that has the focus in the program's window
// thread, and keys sent to it as the keyboard would.
struct Keyboard {
    DWORD thread;

    HWND focus() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
    }
    // Without a focus the key goes nowhere.
    void press(WORD key) const {
        const HWND target = focus();
        if (!target) return;
        PostMessageW(target, WM_KEYDOWN, key, 1);
        PostMessageW(target, WM_KEYUP, key, 0xC0000001);
    }
};

// After a box or a chooser has closed, the keyboard is on a control of the dialog again.
void check_focus_comes_back(const Keyboard& keyboard, HWND dialog, const std::string& after) {
    check(wait_until([&] { return IsChild(dialog, keyboard.focus()) != FALSE; }, 30),
          "after " + after + " the focus is on a control of the dialog");
}

// Tab moves the focus along the tab stops until it reaches the given control.
void tab_to(const Keyboard& keyboard, HWND dialog, PanelRole target) {
    const HWND wanted = item(dialog, target);
    for (size_t i = 0; i <= morvick::kPanelTabStops.size() && keyboard.focus() != wanted; ++i) {
        const HWND before = keyboard.focus();
        // Tab moves the focus only within the dialog.
        if (!IsChild(dialog, before)) break;
        keyboard.press(VK_TAB);
        wait_until([&] { return keyboard.focus() != before; }, 30);
    }
    check(keyboard.focus() == wanted,
          "Tab reaches control " + std::to_string(morvick::panel_id(target)));
}

// Text extents in the dialogs' font, made from the templates' face and size: a font handle of
// the program's own cannot be selected in this process.
class DialogFont {
  public:
    DialogFont() {
        const HDC screen = GetDC(nullptr);
        const int height =
            -MulDiv(morvick::kDialogFontPoints, GetDeviceCaps(screen, LOGPIXELSY), 72);
        font_ = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            DEFAULT_PITCH | FF_DONTCARE,
                            wide_from_utf8(morvick::kDialogFontFace).c_str());
        dc_ = CreateCompatibleDC(screen);
        previous_ = SelectObject(dc_, font_);
        ReleaseDC(nullptr, screen);
    }
    ~DialogFont() {
        SelectObject(dc_, previous_);
        DeleteDC(dc_);
        DeleteObject(font_);
    }
    DialogFont(const DialogFont&) = delete;
    DialogFont& operator=(const DialogFont&) = delete;

    int extent(const std::string& text) const {
        const std::wstring wide = wide_from_utf8(text);
        SIZE size{};
        GetTextExtentPoint32W(dc_, wide.c_str(), static_cast<int>(wide.size()), &size);
        return size.cx;
    }

    // Whether the text fits the control's client width less the given pixels.
    void check_fits(HWND control, const std::string& text, int less,
                    const std::string& what) const {
        RECT client{};
        GetClientRect(control, &client);
        const int room = client.right - less;
        check(extent(text) <= room, what + " \"" + text + "\" needs " +
                                        std::to_string(extent(text)) + " pixels and has " +
                                        std::to_string(room));
    }

  private:
    HFONT font_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

bool shows_text(ControlKind kind) {
    switch (kind) {
        case ControlKind::default_button:
        case ControlKind::push_button:
        case ControlKind::check_box:
        case ControlKind::group_box:
        case ControlKind::left_text:
        case ControlKind::left_text_centred:
        case ControlKind::right_text_centred:
            return true;
        default:
            return false;
    }
}

// Every text the dialog shows fits its control: the labels, the buttons' texts (the
// start/stop button's both), the percent text at "100.0%" and every selector entry, beside
// the drop-down button.
void check_texts_fit(HWND dialog) {
    const DialogFont font;
    for (const morvick::PanelControl& control : morvick::kPanelControls) {
        const HWND window = GetDlgItem(dialog, control.id);
        const std::string what = "control " + role_name(control.id);
        if (control.kind == ControlKind::selector) {
            for (int i = 0; i < SendMessageW(window, CB_GETCOUNT, 0, 0); ++i) {
                wchar_t entry[256] = {};
                if (SendMessageW(window, CB_GETLBTEXTLEN, i, 0) < 256) {
                    SendMessageW(window, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry));
                }
                font.check_fits(window, utf8_from_wide(entry), GetSystemMetrics(SM_CXVSCROLL),
                                what + " entry");
            }
        } else if (control.role == PanelRole::start_stop_button) {
            font.check_fits(window, std::string(morvick::kStartText), 0, what);
            font.check_fits(window, std::string(morvick::kStopText), 0, what);
        } else if (control.role == PanelRole::percent_text) {
            font.check_fits(window, morvick::widest_percent_text(), 0, what);
        } else if (shows_text(control.kind) && control.id != morvick::kNoControlId) {
            font.check_fits(window, text_of(window), 0, what);
        }
    }
    // The labels have no identifier: they are found in creation order.
    HWND child = GetWindow(dialog, GW_CHILD);
    for (const morvick::PanelControl& control : morvick::kPanelControls) {
        if (!child) break;
        if (control.id == morvick::kNoControlId && shows_text(control.kind)) {
            font.check_fits(child, std::string(control.text), 0, "label");
        }
        child = GetWindow(child, GW_HWNDNEXT);
    }
}

// The same for the About box; a check box's text lies beside its box.
void check_about_texts_fit(HWND box) {
    const DialogFont font;
    HWND child = GetWindow(box, GW_CHILD);
    for (const morvick::AboutControl& control : morvick::kAboutControls) {
        if (!child) break;
        if (shows_text(control.kind)) {
            const int less =
                control.kind == ControlKind::check_box ? GetSystemMetrics(SM_CXMENUCHECK) : 0;
            font.check_fits(child, text_of(child), less,
                            "About box \"" + std::string(control.text) + "\"");
        }
        child = GetWindow(child, GW_HWNDNEXT);
    }
}

// The About box from the menu: its version text comes from the version record, and its check
// boxes do not change when clicked.
void check_about_box(DWORD process, HWND main_window, const Keyboard& keyboard, HWND dialog) {
    PostMessageW(main_window, WM_COMMAND, static_cast<WPARAM>(morvick::MenuCommand::about), 0);
    const HWND box = wait_for(
        [&] { return find_process_dialog(process, std::string(morvick::kAboutCaption)); }, 30);
    check(box != nullptr, "the About box appears");
    if (!box) return;
    const HWND version = GetDlgItem(box, morvick::about_id(AboutRole::version_text));
    check(text_of(version) == "Version.0.97", "About box version: " + text_of(version));
    const HWND mmx = GetDlgItem(box, morvick::about_id(AboutRole::mmx_box));
    const LRESULT before = SendMessageW(mmx, BM_GETCHECK, 0, 0);
    SendMessageW(mmx, BM_CLICK, 0, 0);
    check(SendMessageW(mmx, BM_GETCHECK, 0, 0) == before, "a click leaves the MMX box as it was");
    check(!IsWindowEnabled(main_window), "the About box is modal");
    check_about_texts_fit(box);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    check(wait_until([&] { return !IsWindow(box); }, 30), "OK closes the About box");
    check_focus_comes_back(keyboard, dialog, "the About box");
}

bool inputs_enabled(HWND dialog, bool enabled) {
    for (PanelRole role : morvick::kRunLockedControls) {
        if ((IsWindowEnabled(item(dialog, role)) != FALSE) != enabled) return false;
    }
    return true;
}

void choose_game_folder(DWORD process, HWND dialog, const std::string& game_folder) {
    PostMessageW(item(dialog, PanelRole::game_browse_button), BM_CLICK, 0, 0);
    const HWND open = wait_for([&] { return find_process_dialog(process, ""); }, 30);
    check(open != nullptr, "the open-file dialog appears");
    if (!open) return;
    // The file-name field of the explorer-style dialog is combo box cmb13 or edit edt1.
    const std::wstring file = wide_from_utf8(game_folder + "\\sc.mip");
    for (int id : {0x47C, 0x480}) SetDlgItemTextW(open, id, file.c_str());
    PostMessageW(open, WM_COMMAND, IDOK, 0);
    check(wait_until([&] { return !IsWindow(open); }, 30), "the open-file dialog closes");
    const std::string shown = text_of(item(dialog, PanelRole::game_folder_field));
    check(shown == game_folder + "\\", "game folder after the choice: " + shown);
}

void choose_output_folder(DWORD process, HWND dialog, const std::string& output_folder) {
    // The field's text is where the browser opens.
    SetWindowTextW(item(dialog, PanelRole::output_folder_field),
                   wide_from_utf8(output_folder).c_str());
    PostMessageW(item(dialog, PanelRole::output_browse_button), BM_CLICK, 0, 0);
    const HWND browser = wait_for([&] { return find_process_dialog(process, ""); }, 30);
    check(browser != nullptr, "the folder browser appears");
    if (!browser) return;
    Sleep(500);
    PostMessageW(browser, WM_COMMAND, IDOK, 0);
    check(wait_until([&] { return !IsWindow(browser); }, 30), "the folder browser closes");
    const std::string shown = text_of(item(dialog, PanelRole::output_folder_field));
    check(_wcsicmp(wide_from_utf8(shown).c_str(), wide_from_utf8(output_folder).c_str()) == 0,
          "output folder after the choice: " + shown);
}

std::string button_text(HWND dialog) {
    return text_of(item(dialog, PanelRole::start_stop_button));
}

// Waits for the program's message box and answers it with OK; its text, or nothing when no
// box came.
std::optional<std::string> dismiss_message(DWORD process, const std::function<void()>& while_up,
                                           int seconds) {
    const HWND box = wait_for([&] { return find_process_dialog(process, "morvick"); }, seconds);
    if (!box) return std::nullopt;
    std::string text;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (class_of(child) == "Static" && !text_of(child).empty()) text = text_of(child);
    }
    if (while_up) while_up();
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    wait_until([&] { return !IsWindow(box); }, 30);
    return text;
}

// The selector's first entry whose start is refused.
WPARAM first_refused_mode_index() {
    for (size_t i = 0; i < morvick::kOfferedModes.size(); ++i) {
        if (!morvick::kOfferedModes[i].supported) return i;
    }
    return 0;
}

// Enter on the control that has the focus: the refusal of a mode, then a run started from a
// selector and stopped with Enter.
void work_the_keyboard(DWORD process, HWND dialog, const Keyboard& keyboard) {
    tab_to(keyboard, dialog, PanelRole::start_stop_button);
    const HWND resolution = item(dialog, PanelRole::resolution_selector);
    SendMessageW(resolution, CB_SETCURSEL, first_refused_mode_index(), 0);
    keyboard.press(VK_RETURN);
    const std::optional<std::string> refusal = dismiss_message(process, {}, 30);
    check(refusal == "まだ未対応です\nすまぬ", "Enter on the start/stop button: the refusal");
    check_focus_comes_back(keyboard, dialog, "the refusal");
    check(keyboard.focus() == item(dialog, PanelRole::start_stop_button),
          "the start/stop button has the focus again after the refusal");
    SendMessageW(resolution, CB_SETCURSEL, morvick::kInitialResolutionIndex, 0);

    // The selector is disabled at the start; the focus goes to the start/stop button, and
    // Enter there stops the run before its end.
    tab_to(keyboard, dialog, PanelRole::resolution_selector);
    keyboard.press(VK_RETURN);
    const bool started = wait_until([&] { return button_text(dialog) == "変換中止"; }, 30);
    check(started, "Enter on the selector starts a run");
    if (!started) return;
    check(wait_until([&] { return keyboard.focus() == item(dialog, PanelRole::start_stop_button); },
                     30),
          "the start/stop button has the focus during the run");
    keyboard.press(VK_RETURN);
    std::string percent_at_end;
    const std::optional<std::string> end = dismiss_message(
        process, [&] { percent_at_end = text_of(item(dialog, PanelRole::percent_text)); }, 600);
    check(end == "変換終了しました", "the stopped run ends with the completion message");
    check(percent_at_end != morvick::widest_percent_text(),
          "Enter stopped the run before its end (it showed " + percent_at_end + ")");
    check(wait_until([&] { return inputs_enabled(dialog, true); }, 30),
          "inputs enabled after the stopped run");
    check_focus_comes_back(keyboard, dialog, "the completion of the stopped run");
}

// A run started with Enter on the focused control; the completion message is checked and
// dismissed, and meanwhile the run's state and every text are checked.
void run_conversion(DWORD process, HWND dialog, const Keyboard& keyboard) {
    check(keyboard.focus() == item(dialog, PanelRole::start_stop_button),
          "the start/stop button has the focus before the run");
    keyboard.press(VK_RETURN);
    // The button reads 変換中止 from the run's start until its completion box is dismissed.
    const bool started = wait_until([&] { return button_text(dialog) == "変換中止"; }, 30);
    check(started, "Enter on the start/stop button starts a run");
    if (!started) return;
    const std::optional<std::string> end = dismiss_message(
        process,
        [&] {
            // The worker waits in the message box: the run's state and its last progress
            // still show.
            check(inputs_enabled(dialog, false), "inputs are disabled during the run");
            check(button_text(dialog) == "変換中止", "the button reads 変換中止 during the run");
            const std::string percent = text_of(item(dialog, PanelRole::percent_text));
            check(percent == "100.0%", "percent text at the end: " + percent);
            check_texts_fit(dialog);
        },
        600);
    check(end == "変換終了しました", "the completion message");
    check(wait_until([&] { return inputs_enabled(dialog, true); }, 30), "inputs enabled again");
    check(button_text(dialog) == "変換開始", "the button reads 変換開始 again");
    check(SendMessageW(item(dialog, PanelRole::progress_bar), PBM_GETPOS, 0, 0) == 100,
          "progress bar full");
    check_focus_comes_back(keyboard, dialog, "the completion message");
}

// Expects rgb to hold width * height * 3 bytes, with the top row first and no padding between
// rows.
bool write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    FILE* file = _wfopen(wide_from_utf8(path).c_str(), L"wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this point with a non-zero value. Then ok is
    // false, the writing is skipped, and the structures and the file are still released below.
    bool ok = png && info && setjmp(png_jmpbuf(png)) == 0;
    if (ok) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            png_write_row(png, rgb.data() + static_cast<size_t>(y) * width * 3);
        }
        png_write_end(png, nullptr);
    }
    // This accepts null structures, so it also serves when creating them failed.
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return ok;
}

// Copies the window's rectangle of the screen into a PNG file.
void save_screenshot(HWND window, const std::string& path) {
    // The picture is copied from the screen, so a window lying in front would be in it. The pause
    // gives the window time to come up and repaint.
    SetForegroundWindow(window);
    Sleep(1000);
    RECT rect{};
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    BITMAPINFO info{};
    // The negative height puts the top row first, as write_png expects. At 32 bits a pixel the
    // rows have no padding, so the pixels can be read as one run.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    // GDI may hold back drawing calls, so the copy has to be flushed before the bitmap's memory is
    // read directly.
    GdiFlush();
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    const auto* bgra = static_cast<const uint8_t*>(bits);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        // The bitmap stores blue, green, red and an unused byte, PNG wants red first: pixel 2
        // takes its bytes 6, 7 and 8 from bytes 10, 9 and 8.
        rgb[i * 3] = bgra[i * 4 + 2];
        rgb[i * 3 + 1] = bgra[i * 4 + 1];
        rgb[i * 3 + 2] = bgra[i * 4];
    }
    // A bitmap must be selected out of its device context before it is deleted. The deletion also
    // frees bits, so from here on only the copy in rgb may be used.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    check(write_png(path, width, height, rgb), "screenshot written to " + path);
}

std::string folder_of_file(const std::string& path) {
    // Keeps the last separator. Without one, npos + 1 wraps to 0 and the result is empty.
    return path.substr(0, path.find_last_of("\\/") + 1);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: window_driver MORVICK_EXE GAME_FOLDER OUTPUT_FOLDER [PNG]\n");
        return 2;
    }
    CoInitialize(nullptr);
    if (under_wine()) {
        std::printf(
            "under Wine: only the names Wine gives are checked, not the selectors' and "
            "the progress bar's names nor the browse buttons' descriptions\n");
    }
    wchar_t full[MAX_PATH] = {};
    GetFullPathNameW(argv[1], MAX_PATH, full, nullptr);
    const std::string program = utf8_from_wide(full);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    std::wstring command = L"\"" + std::wstring(full) + L"\"";
    if (!CreateProcessW(full, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &child)) {
        std::fprintf(stderr, "FAIL: cannot start %s\n", program.c_str());
        return 1;
    }
    const std::wstring window_class = wide_from_utf8(morvick::kMainWindowClass);
    const std::wstring window_title = wide_from_utf8(morvick::kMainWindowTitle);
    const HWND main_window =
        wait_for([&] { return FindWindowW(window_class.c_str(), window_title.c_str()); }, 60);
    check(main_window != nullptr, "the main window \"PalmQRV converter\" appears");
    // The program shows its window once the dialog in it is made and filled in: on a busy
    // machine the window is found before that, while its dialog is still being made.
    check(main_window && wait_until([&] { return IsWindowVisible(main_window) != FALSE; }, 30),
          "the main window is shown");
    const HWND dialog =
        main_window ? FindWindowExW(main_window, nullptr, L"#32770", nullptr) : nullptr;
    check(dialog != nullptr, "dialog 101 is a child of the main window");
    if (dialog) {
        const Keyboard keyboard{GetWindowThreadProcessId(main_window, nullptr)};
        check_controls(dialog);
        check_selector(dialog, morvick::panel_id(PanelRole::resolution_selector),
                       morvick::kResolutionEntries, morvick::kInitialResolutionIndex);
        check_selector(dialog, morvick::panel_id(PanelRole::file_selector), morvick::kFileEntries,
                       morvick::kInitialFileIndex);
        check_start_state(main_window, dialog, folder_of_file(program));
        check_accessible_names(dialog);
        check_focus_comes_back(keyboard, dialog, "the start");
        check_about_box(child.dwProcessId, main_window, keyboard, dialog);
        choose_game_folder(child.dwProcessId, dialog, utf8_from_wide(argv[2]));
        check_focus_comes_back(keyboard, dialog, "the open-file dialog");
        choose_output_folder(child.dwProcessId, dialog, utf8_from_wide(argv[3]));
        check_focus_comes_back(keyboard, dialog, "the folder browser");
        work_the_keyboard(child.dwProcessId, dialog, keyboard);
        tab_to(keyboard, dialog, PanelRole::start_stop_button);
        run_conversion(child.dwProcessId, dialog, keyboard);
        // The progress bar is named by the run's last status now.
        check_accessible_names(dialog);
        if (argc > 4) save_screenshot(main_window, utf8_from_wide(argv[4]));
        // A second run, closed while it runs: the window stops the job and waits for it.
        PostMessageW(item(dialog, PanelRole::start_stop_button), BM_CLICK, 0, 0);
        check(wait_until([&] { return button_text(dialog) == "変換中止"; }, 30),
              "a second run starts");
    }
    if (main_window) PostMessageW(main_window, WM_CLOSE, 0, 0);
    const bool ended = WaitForSingleObject(child.hProcess, 30000) == WAIT_OBJECT_0;
    check(ended, "the program ends when its window is closed");
    DWORD exit_code = 1;
    GetExitCodeProcess(child.hProcess, &exit_code);
    check(ended && exit_code == 0, "exit code 0");
    if (!ended) TerminateProcess(child.hProcess, 1);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    std::printf("%s: %d failed checks\n", failures ? "FAIL" : "PASS", failures);
    return failures ? 1 : 0;
}
