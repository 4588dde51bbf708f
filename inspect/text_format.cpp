/*
 * Builds texts as strings: a count with its word, or a printf pattern measured first and then
 * written.
 */
#include "inspect/text_format.h"

#include <cstdarg>
#include <cstdio>

namespace morvick {

std::string counted(size_t count, const char* one, const char* many) {
    std::string text = std::to_string(count);
    text += ' ';
    text += count == 1 ? one : many;
    return text;
}

std::string format_text(const char* pattern, ...) {
    std::va_list arguments;
    va_start(arguments, pattern);
    std::va_list again;
    // The measuring call uses up arguments, so the writing call needs its own copy.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, pattern, arguments);
    va_end(arguments);
    std::string text;
    if (length > 0) {
        // The extra byte takes vsnprintf's terminator and is cut off again below.
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), pattern, again);
        text.resize(static_cast<size_t>(length));
    }
    va_end(again);
    return text;
}

}  // namespace morvick
