/*
 * Turns refusals, text table failures and piece numbers into the messages shown to the user. The
 * enum lookups return views of constant text, while the piece messages share one formatter and
 * return strings of their own.
 */
#include "scenario/scenario_messages.h"

#include <cstdio>

namespace morvick {

namespace {

std::string piece_text(const char* format, size_t k) {
    char text[128];
    // The format must hold exactly one int conversion, hence the cast. With %02d, piece 3 gives
    // "03" and piece 12 gives "12"; snprintf cuts anything past 127 bytes.
    std::snprintf(text, sizeof text, format, static_cast<int>(k));
    return text;
}

}  // namespace

std::string_view refusal_text(Refusal refusal) {
    switch (refusal) {
        case Refusal::none:
        case Refusal::table_failed:
            return {};
        case Refusal::too_many_registrations:
            return kTooManyPrintsText;
        case Refusal::too_long:
            return kTextTooLongText;
        case Refusal::empty:
            return kEmptyTextText;
    }
    return {};
}

std::string_view text_table_failure_text(TextTableFailure failure) {
    switch (failure) {
        case TextTableFailure::none:
            return {};
        case TextTableFailure::too_many_texts:
            return "文字列の種類が多すぎます";
        case TextTableFailure::area_full:
            return "文字列データが大きすぎます";
        case TextTableFailure::too_many_records:
            return "文字列レコードが多すぎます";
        // Set when a text the table does not hold is registered after layout_texts has fixed the
        // layout.
        case TextTableFailure::changed:
            return "sc.mipが変換中に変更されました";
    }
    return {};
}

std::string damaged_piece_text(size_t k) {
    return piece_text("sc.mipの%02d番のデータが壊れています", k);
}

std::string piece_too_long_text(size_t k) {
    return piece_text("sc.mipの%02d番のデータが大きすぎます", k);
}

std::string code_record_too_long_text(size_t k) {
    return piece_text("sc.mipの%02d番の変換結果が64KBを超えます", k);
}

std::string piece_status_text(size_t k) {
    return piece_text("%02d", k);
}

}  // namespace morvick
