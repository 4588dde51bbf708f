#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "scenario/text_table.h"

namespace morvick {

// Every text the scenario conversion shows, built here and nowhere else.

// The text table's refusals of one registration; the conversion goes on.
inline constexpr std::string_view kTooManyPrintsText = "Print回数オーバー";
inline constexpr std::string_view kTextTooLongText = "文字列長オーバー";
inline constexpr std::string_view kEmptyTextText = "NULL文字列";

// The message of a refusal; empty for none, and for a table that has failed (its failure is
// told instead).
std::string_view refusal_text(Refusal refusal);

// Failures that end the conversion with nothing written.
inline constexpr std::string_view kScenarioOpenFailedText = "sc.mipが開けませんでした";
inline constexpr std::string_view kTooManyPiecesText = "sc.mipのデータ数が多すぎます";
inline constexpr std::string_view kCodeAreaFullText = "sc.mipの変換結果が大きすぎます";
inline constexpr std::string_view kScenarioWriteFailedText = "qrv_sc.pdbの作成に失敗しました";

// Why the text table can hold no more; empty for none.
std::string_view text_table_failure_text(TextTableFailure failure);

// Piece k: damaged (the conversion goes on), longer than the piece buffer, or giving a code
// record past 64 KiB.
std::string damaged_piece_text(size_t k);
std::string piece_too_long_text(size_t k);
std::string code_record_too_long_text(size_t k);

// The status line while piece k is converted, and what it counts in words.
std::string piece_status_text(size_t k);
inline constexpr std::string_view kScriptPieceKind = "script";

}  // namespace morvick
