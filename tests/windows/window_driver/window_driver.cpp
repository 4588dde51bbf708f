// Drives morvick.exe the way a user would, through its windows: finds the conversion dialog,
// checks its controls, menu and start state, chooses the game folder in the open-file dialog
// and the output folder in the folder browser, starts a run, waits for the completion
// message and dismisses it, checks the end state and closes the program. Optionally saves a
// picture of the window as PNG.
// usage: window_driver MORVICK_EXE GAME_FOLDER OUTPUT_FOLDER [SCREENSHOT_PNG]
#include <windows.h>
// (kept apart: the control headers build on the types of windows.h)
#include <commctrl.h>
#include <png.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "frontend/selector_entries.h"
#include "platform/wide_text_win32.h"

namespace {

using morvick::utf8_from_wide;
using morvick::wide_from_utf8;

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

// Looks at direct children only and needs the whole text to match.
HWND find_child_with_text(HWND parent, const std::string& text) {
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (text_of(child) == text) return child;
    }
    return nullptr;
}

// One control of dialog 101 in tab order: identifier (-1 none), class, text, tab stop.
struct ExpectedControl {
    int id;
    const char* window_class;
    // The edit fields and selectors are left out here because check_start_state and check_selector
    // read their contents.
    const char* text;  // nullptr: not checked here
    bool tab_stop;
};

// Entries are matched by position, so a control added to the dialog needs its entry at the same
// place, or the ones after it are compared with the wrong windows. The texts are compared with
// UTF-8, so these literals must be compiled as UTF-8.
const ExpectedControl kControls[] = {
    {1, "Button", "変換開始", true},
    {-1, "Static", "", false},
    {-1, "Static", "MOORWREN VASTELINのインストールされているフォルダ", false},
    {1001, "Edit", nullptr, true},
    {1004, "Button", "参照", true},
    {-1, "Static", "PDBを出力するフォルダ", false},
    {1002, "Edit", nullptr, true},
    {1005, "Button", "参照", true},
    {-1, "Button", "変換設定", false},
    {-1, "Static", "解像度と色数", false},
    {1006, "ComboBox", nullptr, true},
    {-1, "Static", "変換するファイル", false},
    {1007, "ComboBox", nullptr, true},
    {1010, "Static", "", false},
    {-1, "Static", "", false},
    {1003, "msctls_progress32", "Progress1", false},
    {1008, "Static", "0.0%", false},
};

void check_controls(HWND dialog) {
    HWND child = GetWindow(dialog, GW_CHILD);
    for (const ExpectedControl& expected : kControls) {
        if (!child) {
            check(false, "dialog has fewer controls than expected");
            return;
        }
        const std::string where =
            "control " + std::to_string(expected.id) + " (" + expected.window_class + ")";
        const int id = GetDlgCtrlID(child);
        // A dialog template may store identifiers in 16 bits, where -1 reads back as 0xFFFF, so
        // both forms count as no identifier.
        check(expected.id == -1 ? (id == -1 || id == 0xFFFF) : id == expected.id,
              where + ": identifier " + std::to_string(id));
        check(class_of(child) == expected.window_class, where + ": class " + class_of(child));
        if (expected.text)
            check(text_of(child) == expected.text, where + ": text \"" + text_of(child) + "\"");
        const bool tab_stop = (GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP) != 0;
        check(tab_stop == expected.tab_stop, where + ": tab stop");
        child = GetWindow(child, GW_HWNDNEXT);
    }
    // After the last expected entry, child is the next sibling, which must not exist.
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
    // WS_CAPTION is made of two bits, the border and the dialog frame, so this demands that
    // neither is set.
    check((style & WS_CHILD) && !(style & WS_CAPTION), "dialog is a child without caption");
    check((GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0, "dialog accepts drops");
    const LONG main_style = GetWindowLongW(main_window, GWL_STYLE);
    check(!(main_style & WS_THICKFRAME) && !(main_style & WS_MAXIMIZEBOX) &&
              (main_style & WS_MINIMIZEBOX),
          "main window can be minimised but not resized or maximised");
    RECT client{}, panel{};
    GetClientRect(main_window, &client);
    GetWindowRect(dialog, &panel);
    // A client rectangle starts at 0, 0, so its right and bottom are already sizes; the dialog's
    // rectangle is in screen coordinates and has to be subtracted.
    check(client.right == panel.right - panel.left && client.bottom == panel.bottom - panel.top,
          "the main window's client area is the dialog");
    const std::string game = text_of(GetDlgItem(dialog, 1001));
    // Only the end is compared, so the folders above it may differ between machines.
    check(ends_with(game, "\\hasuro\\MOORWREN VASTELIN\\"), "default game folder: " + game);
    const std::string output = text_of(GetDlgItem(dialog, 1002));
    check(output == program_folder, "default output folder: " + output);
    const HWND progress = GetDlgItem(dialog, 1003);
    // With FALSE as its first argument PBM_GETRANGE returns the upper limit; the null pointer
    // means that no range structure is filled in.
    check(SendMessageW(progress, PBM_GETRANGE, FALSE, 0) == 100, "progress range ends at 100");
    check(SendMessageW(progress, PBM_GETPOS, 0, 0) == 0, "progress starts at 0");
    // Read-only stops typing but not WM_SETTEXT, which is how choose_output_folder can still fill
    // its field.
    for (int id : {1001, 1002}) {
        check((GetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE) & ES_READONLY) != 0,
              "folder field " + std::to_string(id) + " is read-only");
    }
}

// The About box from the menu: its version text comes from the version record, and its check
// boxes do not change when clicked.
void check_about_box(DWORD process, HWND main_window) {
    // Posted, as the menu would do it, because the command may not return until the About box is
    // closed.
    PostMessageW(main_window, WM_COMMAND, 103, 0);
    const HWND box =
        wait_for([&] { return find_process_dialog(process, "About tullbrak utility..."); }, 30);
    check(box != nullptr, "the About box appears");
    if (!box) return;
    check(text_of(GetDlgItem(box, 1000)) == "Version.0.97",
          "About box version: " + text_of(GetDlgItem(box, 1000)));
    // Identifiers belong to their dialog: 1001 is a check box here and the game folder field in
    // the conversion dialog.
    const HWND mmx = GetDlgItem(box, 1001);
    const LRESULT before = SendMessageW(mmx, BM_GETCHECK, 0, 0);
    // Sent rather than posted, so the click has been handled before the state is read again.
    SendMessageW(mmx, BM_CLICK, 0, 0);
    check(SendMessageW(mmx, BM_GETCHECK, 0, 0) == before, "a click leaves the MMX box as it was");
    // A modal dialog disables its owner while it is open, which is what this looks for.
    check(!IsWindowEnabled(main_window), "the About box is modal");
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    check(wait_until([&] { return !IsWindow(box); }, 30), "OK closes the About box");
}

bool inputs_enabled(HWND dialog, bool enabled) {
    // The start button is not in the list, since it serves to stop a run. IsWindowEnabled looks at
    // the control's own state, so a main window disabled by a message box does not alter the
    // answer. A mixture of enabled and disabled controls gives false for either value of enabled.
    for (int id : {1001, 1002, 1004, 1005, 1006, 1007}) {
        if ((IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE) != enabled) return false;
    }
    return true;
}

void choose_game_folder(DWORD process, HWND dialog, const std::string& game_folder) {
    PostMessageW(GetDlgItem(dialog, 1004), BM_CLICK, 0, 0);
    const HWND open = wait_for([&] { return find_process_dialog(process, ""); }, 30);
    check(open != nullptr, "the open-file dialog appears");
    if (!open) return;
    // The file-name field of the explorer-style dialog is combo box cmb13 or edit edt1.
    const std::wstring file = wide_from_utf8(game_folder + "\\sc.mip");
    // Setting the text of an identifier that the dialog lacks just fails, so both can be tried
    // without knowing which one exists.
    for (int id : {0x47C, 0x480}) SetDlgItemTextW(open, id, file.c_str());
    PostMessageW(open, WM_COMMAND, IDOK, 0);
    check(wait_until([&] { return !IsWindow(open); }, 30), "the open-file dialog closes");
    const std::string shown = text_of(GetDlgItem(dialog, 1001));
    // The file name is dropped and the backslash kept: C:\game is typed as C:\game\sc.mip and
    // shown as C:\game\. The folder argument must therefore come without a trailing backslash.
    check(shown == game_folder + "\\", "game folder after the choice: " + shown);
}

void choose_output_folder(DWORD process, HWND dialog, const std::string& output_folder) {
    // The field's text is where the browser opens.
    SetDlgItemTextW(dialog, 1002, wide_from_utf8(output_folder).c_str());
    PostMessageW(GetDlgItem(dialog, 1005), BM_CLICK, 0, 0);
    const HWND browser = wait_for([&] { return find_process_dialog(process, ""); }, 30);
    check(browser != nullptr, "the folder browser appears");
    if (!browser) return;
    // The browser's window can appear before its start folder is selected, and OK takes whatever
    // is selected at that moment.
    Sleep(500);
    PostMessageW(browser, WM_COMMAND, IDOK, 0);
    check(wait_until([&] { return !IsWindow(browser); }, 30), "the folder browser closes");
    const std::string shown = text_of(GetDlgItem(dialog, 1002));
    // Windows paths ignore case, so the browser may return other capitals; otherwise the text must
    // equal the argument.
    check(_wcsicmp(wide_from_utf8(shown).c_str(), wide_from_utf8(output_folder).c_str()) == 0,
          "output folder after the choice: " + shown);
}

void run_conversion(DWORD process, HWND dialog) {
    // IDOK is 1, the identifier of the start button, the first entry of kControls.
    PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    // Up to ten minutes, since this wait spans the whole conversion. An error message under the
    // same caption ends it too, so the text is checked next.
    const HWND box = wait_for([&] { return find_process_dialog(process, "morvick"); }, 600);
    check(box != nullptr, "a message box appears");
    if (!box) return;
    check(find_child_with_text(box, "変換終了しました") != nullptr, "the completion message");
    // The worker waits in the message box: the run's state and its last progress still show.
    check(inputs_enabled(dialog, false), "inputs are disabled during the run");
    check(text_of(GetDlgItem(dialog, IDOK)) == "変換中止",
          "the button reads 変換中止 during the run");
    check(text_of(GetDlgItem(dialog, 1008)) == "100.0%",
          "percent text at the end: " + text_of(GetDlgItem(dialog, 1008)));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    // The inputs come back some time after OK is posted, so this is polled; the button and the bar
    // are read only after it.
    check(wait_until([&] { return inputs_enabled(dialog, true); }, 30), "inputs enabled again");
    check(text_of(GetDlgItem(dialog, IDOK)) == "変換開始", "the button reads 変換開始 again");
    check(SendMessageW(GetDlgItem(dialog, 1003), PBM_GETPOS, 0, 0) == 100, "progress bar full");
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

// Returns 2 for wrong usage, 1 when the program cannot start or a check failed, and 0 when all
// checks passed.
int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: window_driver MORVICK_EXE GAME_FOLDER OUTPUT_FOLDER [PNG]\n");
        return 2;
    }
    wchar_t full[MAX_PATH] = {};
    // A relative path is made absolute because its folder is later compared with the one shown as
    // the default output folder.
    GetFullPathNameW(argv[1], MAX_PATH, full, nullptr);
    const std::string program = utf8_from_wide(full);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    // The quotes keep a path with spaces in one piece. CreateProcessW may write into the command
    // line, so it gets a modifiable string.
    std::wstring command = L"\"" + std::wstring(full) + L"\"";
    if (!CreateProcessW(full, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &child)) {
        std::fprintf(stderr, "FAIL: cannot start %s\n", program.c_str());
        return 1;
    }
    // The search goes by class and title over the whole desktop, not by process, so no other copy
    // of the program should be open.
    const HWND main_window =
        wait_for([] { return FindWindowW(L"PalmQRVClass", L"PalmQRV converter"); }, 60);
    check(main_window != nullptr, "the main window \"PalmQRV converter\" appears");
    // The program shows its window once the dialog in it is made and filled in: on a busy
    // machine the window is found before that, while its dialog is still being made.
    check(main_window && wait_until([&] { return IsWindowVisible(main_window) != FALSE; }, 30),
          "the main window is shown");
    const HWND dialog =
        main_window ? FindWindowExW(main_window, nullptr, L"#32770", nullptr) : nullptr;
    check(dialog != nullptr, "dialog 101 is a child of the main window");
    if (dialog) {
        check_controls(dialog);
        check_selector(dialog, 1006, morvick::kResolutionEntries, morvick::kInitialResolutionIndex);
        check_selector(dialog, 1007, morvick::kFileEntries, morvick::kInitialFileIndex);
        check_start_state(main_window, dialog, folder_of_file(program));
        check_about_box(child.dwProcessId, main_window);
        choose_game_folder(child.dwProcessId, dialog, utf8_from_wide(argv[2]));
        choose_output_folder(child.dwProcessId, dialog, utf8_from_wide(argv[3]));
        run_conversion(child.dwProcessId, dialog);
        // Taken after the first run, so the picture shows the finished state.
        if (argc > 4) save_screenshot(main_window, utf8_from_wide(argv[4]));
        // A second run, closed while it runs: the window stops the job and waits for it.
        PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        // Waiting for the button's text makes sure the run has begun, so that the close message
        // below meets a working job.
        check(wait_until([&] { return text_of(GetDlgItem(dialog, IDOK)) == "変換中止"; }, 30),
              "a second run starts");
    }
    // Sent on its way even when the dialog was not found, so that the program can still end by
    // itself.
    if (main_window) PostMessageW(main_window, WM_CLOSE, 0, 0);
    const bool ended = WaitForSingleObject(child.hProcess, 30000) == WAIT_OBJECT_0;
    check(ended, "the program ends when its window is closed");
    DWORD exit_code = 1;
    GetExitCodeProcess(child.hProcess, &exit_code);
    // A process still running reports a code of its own, so the exit code counts only together
    // with ended.
    check(ended && exit_code == 0, "exit code 0");
    // A program that did not close is killed, so that none is left behind for the next run to
    // find.
    if (!ended) TerminateProcess(child.hProcess, 1);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    std::printf("%s: %d failed checks\n", failures ? "FAIL" : "PASS", failures);
    return failures ? 1 : 0;
}
