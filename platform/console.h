#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace morvick {

// Tells whether the stream is an interactive terminal (a console window on Windows), and
// readies it for a progress line that redraws itself with "\r" and the erase-line sequence.
bool open_terminal(std::FILE* stream);

// What a terminal shows: its width in columns (80 when it does not tell), and whether it takes
// the erase-line sequence (a terminal that calls itself "dumb" does not).
struct TerminalShape {
    int columns = 80;
    bool escapes = true;
};
TerminalShape terminal_shape(std::FILE* stream);

// Writes UTF-8 text to the stream. A Windows console window gets it through the wide-
// character console call, so every script shows whatever the console's code page is; a
// redirected stream, and every stream elsewhere, gets the UTF-8 bytes unchanged. Returns false
// when the text could not be written, with errno saying why (a buffered stream may fail only
// when it is flushed).
bool write_text(std::FILE* stream, std::string_view text);

// Gives each of the three standard streams that the program was started without (closed by
// the caller) a file that takes nothing, so that no file the program opens takes its place:
// writes to such a stream fail and are seen to fail, rather than going into that file.
void keep_standard_streams_apart();

// The program's arguments after its name, in UTF-8 (on Windows from the wide command line,
// so that a path in any script arrives whole).
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace morvick
