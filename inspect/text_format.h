#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The format checking of the C library's own printf family: on MinGW the one its stdio.h
// names (the C99 family, which the build selects), elsewhere the standard one.
#if defined(__MINGW32__) && defined(__MINGW_PRINTF_FORMAT)
#define MORVICK_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define MORVICK_PRINTF_FORMAT printf
#endif

namespace morvick {

// The count and the word for it, singular for 1: "1 record", "2 records".
std::string counted(size_t count, const char* one, const char* many);

// printf into a string of whatever length the result has.
std::string format_text(const char* pattern, ...)
    __attribute__((format(MORVICK_PRINTF_FORMAT, 1, 2)));

}  // namespace morvick
