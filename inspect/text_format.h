#pragma once

#include <string>

namespace morvick {

// printf into a string of whatever length the result has.
std::string format_text(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

}  // namespace morvick
