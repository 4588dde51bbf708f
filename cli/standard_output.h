#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace morvick {

// A command's results on standard output, with the first write that failed kept, so that a
// full disk or a closed stream is an error and not a listing that silently stops.
struct StandardOutput {
    std::FILE* stream = stdout;
    int error = 0;  // errno of the first failed write; 0 while every write went out

    // Writes the text unless a write has failed already; returns whether all went out so far.
    bool write(std::string_view text);

    // Flushes the stream and gives the exit status: status when everything went out, 1 after
    // "morvick: standard output: REASON" on stderr when a write failed. A reader that has gone
    // away (a closed pipe, as in "| head -1") has taken what it wanted: that is no error, and
    // status stands.
    int finish(int status);
};

}  // namespace morvick
