#include "ui_win32/folder_choosers.h"

#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <array>

#include "frontend/split_path.h"
#include "frontend/window_resources.h"
#include "platform/wide_text_win32.h"

namespace morvick {

std::string choose_game_folder(HWND owner, const std::string& game_folder) {
    // The dialog starts at the scenario archive of the current folder; a folder too long for
    // the name buffer starts it at the bare file name instead.
    std::array<wchar_t, MAX_PATH> file{};
    std::wstring initial = wide_from_utf8(game_folder + "sc.mip");
    if (initial.size() >= file.size()) initial = L"sc.mip";
    initial.copy(file.data(), initial.size());

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = L"sc.mip\0sc.mip\0";
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING;
    if (!GetOpenFileNameW(&dialog)) return game_folder;
    // Any existing file is taken; only its folder counts. The path is UTF-8 here, whose
    // bytes of a multibyte character are never taken for a separator.
    return folder_of(utf8_from_wide(file.data()), windows_unicode_path_rules());
}

// Opens the browser at the folder its data names, once it is ready.
static int CALLBACK browse_init_callback(HWND browser, UINT message, LPARAM /*param*/,
                                         LPARAM data) {
    if (message == BFFM_INITIALIZED) SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

std::string choose_output_folder(HWND owner, const std::wstring& initial_selection,
                                 const std::string& output_folder) {
    std::array<wchar_t, MAX_PATH> display_name{};
    const std::wstring title = wide_from_utf8(kOutputBrowserTitle);
    BROWSEINFOW browse{};
    browse.hwndOwner = owner;
    browse.pszDisplayName = display_name.data();
    browse.lpszTitle = title.c_str();
    browse.lpfn = browse_init_callback;
    browse.lParam = reinterpret_cast<LPARAM>(initial_selection.c_str());
    PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&browse);
    if (!item) return output_folder;
    std::array<wchar_t, MAX_PATH> path{};
    const bool has_path = SHGetPathFromIDListW(item, path.data()) != FALSE;
    CoTaskMemFree(item);
    if (!has_path || path[0] == L'\0') return output_folder;
    return utf8_from_wide(path.data());
}

}  // namespace morvick
