// The Shift_JIS converter on systems with iconv.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "inspect/handheld_text.h"

namespace morvick {

namespace {

iconv_t as_iconv(void* descriptor) {
    return static_cast<iconv_t>(descriptor);
}

// iconv_open reports failure with this value, not with null.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

}  // namespace

ShiftJisToUtf8::ShiftJisToUtf8() : descriptor_(iconv_open("UTF-8", "CP932")) {}

ShiftJisToUtf8::~ShiftJisToUtf8() {
    if (available()) iconv_close(as_iconv(descriptor_));
}

bool ShiftJisToUtf8::available() const {
    return as_iconv(descriptor_) != kNoConverter;
}

std::string ShiftJisToUtf8::convert(std::string_view shift_jis) {
    std::string out;
    if (!available()) return out;
    iconv_t cd = as_iconv(descriptor_);
    // Puts the descriptor back in its initial state, so nothing is carried over from an earlier
    // call.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(shift_jis.data());
    size_t in_left = shift_jis.size();
    char buffer[1024];
    while (in_left > 0) {
        char* to = buffer;
        size_t to_left = sizeof buffer;
        const size_t done = iconv(cd, &in, &in_left, &to, &to_left);
        // Appended before the result is checked, since a call that stops early may already have
        // converted characters.
        out.append(buffer, static_cast<size_t>(to - buffer));
        if (done != static_cast<size_t>(-1)) break;
        // The buffer is full; in and in_left have moved past what was converted, so the next round
        // resumes there.
        if (errno == E2BIG) continue;
        // An invalid or incomplete character: show its first byte and go on after it.
        char escaped[8];
        // in now points at the offending byte: a lone 0x81 at the end becomes \x81.
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<uint8_t>(*in));
        out += escaped;
        ++in;
        --in_left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

}  // namespace morvick
