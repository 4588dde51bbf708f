/*
 * Builds the version text from two numbers fixed at compile time; compilation stops with an error
 * if either macro is undefined.
 */
#include "frontend/version_text.h"

#include <cstdio>

#ifndef MORVICK_VERSION_MAJOR
#error "MORVICK_VERSION_MAJOR must name the file version's first number"
#endif
#ifndef MORVICK_VERSION_MINOR
#error "MORVICK_VERSION_MINOR must name the file version's second number"
#endif

namespace morvick {

std::string format_version_text(int major, int minor) {
    char text[256];
    // The minor number is padded to two digits: 1 and 5 give Version.1.05.
    std::snprintf(text, sizeof text, "Version.%d.%02d", major, minor);
    return text;
}

std::string program_version_text() {
    return format_version_text(MORVICK_VERSION_MAJOR, MORVICK_VERSION_MINOR);
}

}  // namespace morvick
