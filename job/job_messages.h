#pragma once

#include <string_view>

namespace morvick {

// The texts the job itself shows.
inline constexpr std::string_view kRefusedModeText = "まだ未対応です\nすまぬ";
inline constexpr std::string_view kFinishedText = "変換終了しました";
inline constexpr std::string_view kThreadFailedText = "変換スレッドを作成できませんでした";
inline constexpr std::string_view kOutOfMemoryText = "メモリが足りないため変換を中止しました";

}  // namespace morvick
