/*
 * Copies text in one pass over its bytes, looking one byte ahead to catch two-byte control codes.
 */
#include "frontend/escape_controls.h"

#include <cstdint>
#include <cstdio>

namespace morvick {

namespace {

std::string hex_escape(const char* form, unsigned code) {
    char text[8];
    std::snprintf(text, sizeof text, form, code);
    return text;
}

}  // namespace

std::string escape_controls(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because where char is signed, bytes from 0x80 up would be negative and pass
        // the test for C0 codes.
        const auto byte = static_cast<uint8_t>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<uint8_t>(text[i + 1]) : uint8_t{0};
        if (byte == '\n') {
            shown += "\\n";
        } else if (byte == '\r') {
            shown += "\\r";
        } else if (byte == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            shown += hex_escape("\\x%02x", byte);
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            shown += hex_escape("\\u%04x", next);
            ++i;
        } else {
            shown += static_cast<char>(byte);
        }
    }
    return shown;
}

}  // namespace morvick
