#pragma once

#include <string_view>

namespace morvick {

// The texts only the web page shows, beside the windows' own: in Japanese as the panel's.
// A "%s" stands for a file name or for what failed.
struct PageTexts {
    std::string_view game_files_button;
    std::string_view drop_hint;
    std::string_view downloads_field;
    std::string_view download_caption;
    std::string_view sheet_drawing;
    std::string_view sheet_caption;
    std::string_view sheet_alt;
    std::string_view offline_ready;
    std::string_view file_protocol;
    std::string_view message_ok;
    std::string_view failed;
    std::string_view failed_load;
    std::string_view failed_write;
    std::string_view failed_folder;
    std::string_view failed_drop;
    std::string_view failed_sheet;
    std::string_view failed_offline;
};

inline constexpr PageTexts kPageTexts{
    "sc.mip + res.mip",
    "または、フォルダか sc.mip と res.mip をこのページにドロップ",
    "ダウンロード",
    "%s を保存",
    "コンタクトシートを作成しています…",
    "コンタクトシート（新しいタブで開く）",
    "qrv_res.pdb の画像の一覧",
    "このページは一度開いたので、ネットワークがなくても使えます",
    "このページはファイルとしては開けません。このフォルダを HTTP で配信して（たとえば make "
    "serve-web、または python3 -m http.server）、http:// のアドレスで開いてください。",
    "OK",
    "%sに失敗しました",
    "変換モジュールの読み込み",
    "出力フォルダへの %s の書き込み",
    "出力フォルダの選択",
    "ドロップされたファイルの読み取り",
    "コンタクトシートの作成",
    "オフラインで使うための保存",
};

}  // namespace morvick
