#pragma once

#include <string>
#include <string_view>

namespace morvick {

// The program keeps its texts and paths in UTF-8; every Windows call takes UTF-16. These
// convert at that boundary. Text that is not valid UTF-8 (or UTF-16) has its faulty parts
// replaced by U+FFFD, and text longer than the system's calls accept gives an empty result.
std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);

}  // namespace morvick
