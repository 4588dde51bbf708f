/*
 * Converts text between UTF-8 and UTF-16 by calling the system converter twice in each direction,
 * first to measure and then to fill a string of exactly that size.
 */
#include "platform/wide_text_win32.h"

#include <windows.h>

#include <climits>

namespace morvick {

namespace {
// Longer than any path or message; also keeps the conversion sizes inside an int.
constexpr size_t kMaxConvertedLength = 1u << 20;
}  // namespace

std::wstring wide_from_utf8(std::string_view text) {
    // The limit is checked before the cast to int, which a larger size could overflow.
    if (text.empty() || text.size() > kMaxConvertedLength) return {};
    const int length = static_cast<int>(text.size());
    // With an explicit length the count includes no terminator: the three bytes of "€" give 1.
    const int needed = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring wide(static_cast<size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), needed);
    return wide;
}

std::string utf8_from_wide(std::wstring_view text) {
    if (text.empty() || text.size() > kMaxConvertedLength) return {};
    const int length = static_cast<int>(text.size());
    // For CP_UTF8 the last two arguments must be null, or the call fails.
    const int needed =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string narrow(static_cast<size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), needed, nullptr, nullptr);
    return narrow;
}

}  // namespace morvick
