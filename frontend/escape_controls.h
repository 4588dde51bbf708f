#pragma once

// Names shown in a message line: a file or folder name may hold any byte, and one that holds
// a line break or a terminal's escape sequence must not start a line of its own or redraw the
// screen where the message is printed.

#include <string>
#include <string_view>

namespace morvick {

// The text with its control characters written as escapes: line feed, carriage return and
// tab as \n, \r and \t, the other C0 codes and DEL as \xNN, the C1 codes (U+0080 to U+009F,
// in UTF-8) as \uNNNN. Every other byte stays as it is.
std::string escape_controls(std::string_view text);

}  // namespace morvick
