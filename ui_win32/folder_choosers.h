#pragma once

#include <windows.h>

#include <string>

namespace morvick {

// The open-file dialog for "sc.mip", starting at the game folder; the folder of the file
// chosen, or game_folder unchanged after a cancel.
std::string choose_game_folder(HWND owner, const std::string& game_folder);

// The shell's folder browser, opened at initial_selection (the text of the output field);
// the chosen folder, or output_folder unchanged after a cancel or when the item chosen is
// not a file-system folder.
std::string choose_output_folder(HWND owner, const std::wstring& initial_selection,
                                 const std::string& output_folder);

}  // namespace morvick
