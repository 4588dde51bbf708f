// The Shift_JIS converter on Windows: code page 932 of the system, one character at a time,
// so that a byte that begins no character can be shown and skipped.
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "inspect/handheld_text.h"
#include "platform/wide_text_win32.h"

namespace morvick {

namespace {

constexpr UINT kShiftJis = 932;

// The UTF-16 of one character of code page 932, or nothing when the bytes are none.
std::wstring wide_character(const char* bytes, int length) {
    wchar_t wide[4];
    const int got = MultiByteToWideChar(kShiftJis, MB_ERR_INVALID_CHARS, bytes, length, wide, 4);
    return got > 0 ? std::wstring(wide, static_cast<size_t>(got)) : std::wstring();
}

}  // namespace

ShiftJisToUtf8::ShiftJisToUtf8() : descriptor_(nullptr) {}

ShiftJisToUtf8::~ShiftJisToUtf8() = default;

bool ShiftJisToUtf8::available() const {
    return IsValidCodePage(kShiftJis) != 0;
}

std::string ShiftJisToUtf8::convert(std::string_view shift_jis) {
    std::wstring wide;
    std::string out;
    for (size_t i = 0; i < shift_jis.size();) {
        const auto byte = static_cast<uint8_t>(shift_jis[i]);
        const bool lead = IsDBCSLeadByteEx(kShiftJis, byte) != 0;
        const int length = lead && i + 1 < shift_jis.size() ? 2 : 1;
        const std::wstring character = wide_character(shift_jis.data() + i, length);
        if (!character.empty()) {
            wide += character;
            i += static_cast<size_t>(length);
            continue;
        }
        // An invalid or incomplete character: show its first byte and go on after it.
        out += utf8_from_wide(wide);
        wide.clear();
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        out += escaped;
        ++i;
    }
    return out + utf8_from_wide(wide);
}

}  // namespace morvick
