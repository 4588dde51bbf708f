#pragma once

#include <string_view>

namespace morvick {

// Texts of the window that change at run time, UTF-8.
inline constexpr std::string_view kStartText = "変換開始";
inline constexpr std::string_view kStopText = "変換中止";
inline constexpr std::string_view kMainWindowTitle = "PalmQRV converter";
inline constexpr std::string_view kMainWindowClass = "PalmQRVClass";
inline constexpr std::string_view kOutputBrowserTitle = "出力フォルダの選択";

// The progress bar runs from 0 to this.
inline constexpr int kProgressRange = 100;

}  // namespace morvick
