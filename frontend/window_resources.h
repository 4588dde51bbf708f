#pragma once

#include <string_view>

namespace morvick {

// The numbers by which a native program asks for its resources.
inline constexpr int kConversionDialogResource = 101;
inline constexpr int kAppIconResource = 102;
inline constexpr int kMainMenuResource = 104;
inline constexpr int kAboutBoxResource = 105;
inline constexpr int kVersionRecordResource = 1;

// The main window's title and the name of its window class.
inline constexpr std::string_view kMainWindowTitle = "PalmQRV converter";
inline constexpr std::string_view kMainWindowClass = "PalmQRVClass";

// The title of the output folder's chooser.
inline constexpr std::string_view kOutputBrowserTitle = "出力フォルダの選択";

// The progress bar runs from 0 to this.
inline constexpr int kProgressRange = 100;

}  // namespace morvick
