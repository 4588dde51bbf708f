#pragma once

// The texts of a scenario database shown in UTF-8: the handheld's one-byte characters back
// in the two-byte forms they stand for, then Shift_JIS (code page 932) to UTF-8.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvick {

// For each one-byte value that the text normalisation writes in place of a two-byte
// character, that character's Shift_JIS code; 0 for the other values. Worked out from the
// normalisation itself, so the two cannot disagree. A value that a text already held as a
// single byte cannot be told from a mapped one: ASCII letters, digits and the marks ! ? ( )
// [ ] - are shown in their full-width forms too.
const std::array<uint16_t, 256>& full_width_forms();

// The text with every mapped one-byte value replaced by its two-byte code; two-byte
// characters (a lead byte 0x80 to 0x9F or 0xE0 to 0xFF and the byte after it) stay.
std::string expand_handheld_text(std::string_view text);

// Converts Shift_JIS text to UTF-8 (iconv, or the system code page 932 on Windows). A byte that
// does not begin a character of code page 932 is shown as \xNN, and the conversion goes on after
// it.
class ShiftJisToUtf8 {
  public:
    ShiftJisToUtf8();
    ~ShiftJisToUtf8();
    ShiftJisToUtf8(const ShiftJisToUtf8&) = delete;
    ShiftJisToUtf8& operator=(const ShiftJisToUtf8&) = delete;

    // False when the system has no converter for code page 932.
    bool available() const;
    std::string convert(std::string_view shift_jis);

  private:
    void* descriptor_;
};

// A text of a scenario database in UTF-8: expanded, then converted.
std::string handheld_text_to_utf8(ShiftJisToUtf8& converter, std::string_view text);

}  // namespace morvick
