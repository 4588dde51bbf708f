/*
 * Passes text and arguments through as unchanged bytes and lets isatty tell whether a stream is a
 * terminal.
 */
#include <unistd.h>

#include "platform/console.h"

namespace morvick {

bool open_terminal(std::FILE* stream) {
    return isatty(fileno(stream)) != 0;
}

void write_text(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    // With argc 0 the range would start past its end.
    if (argc < 1) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace morvick
