/*
 * Undoes the one-byte shortening of texts by running normalise_text over the two-byte codes once,
 * keeping the reverse table, and expanding each text through it before the converter makes UTF-8.
 */
#include "inspect/handheld_text.h"

#include "scenario/text_table.h"

namespace morvick {

namespace {

bool starts_two_byte_character(uint8_t byte) {
    return (byte >= 0x80 && byte <= 0x9F) || byte >= 0xE0;
}

std::array<uint16_t, 256> make_full_width_forms() {
    std::array<uint16_t, 256> forms{};
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        if (!starts_two_byte_character(static_cast<uint8_t>(lead))) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const char code[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            const std::string normal = normalise_text(std::string_view(code, 2));
            // Codes that stay two bytes long have no short form and are skipped.
            if (normal.size() != 1) continue;
            // The first code to give a value keeps it; the mapping gives each value once.
            uint16_t& form = forms[static_cast<uint8_t>(normal[0])];
            if (form == 0) form = static_cast<uint16_t>(lead << 8 | trail);
        }
    }
    return forms;
}

}  // namespace

const std::array<uint16_t, 256>& full_width_forms() {
    // Built on the first call and kept, since filling it tries thousands of codes.
    static const std::array<uint16_t, 256> forms = make_full_width_forms();
    return forms;
}

std::string expand_handheld_text(std::string_view text) {
    const std::array<uint16_t, 256>& forms = full_width_forms();
    std::string out;
    out.reserve(2 * text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        // A pair is copied whole, so its second byte is not expanded by mistake. A lead byte at
        // the very end has no partner and is looked up like a single byte.
        if (starts_two_byte_character(byte) && i + 1 < text.size()) {
            out += text[i];
            out += text[++i];
        } else if (forms[byte] != 0) {
            out += static_cast<char>(forms[byte] >> 8);
            out += static_cast<char>(forms[byte] & 0xFF);
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string handheld_text_to_utf8(ShiftJisToUtf8& converter, std::string_view text) {
    return converter.convert(expand_handheld_text(text));
}

}  // namespace morvick
