#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"

namespace morvick {

bool open_terminal(std::FILE* stream) {
    return isatty(fileno(stream)) != 0;
}

TerminalShape terminal_shape(std::FILE* stream) {
    TerminalShape shape;
    struct winsize size {};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        shape.columns = size.ws_col;
    const char* term = std::getenv("TERM");
    shape.escapes = term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
    return shape;
}

bool write_text(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

// /dev/null opened for reading only: a read gives the end of the file, a write fails with
// EBADF, as it would on the closed stream.
void keep_standard_streams_apart() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    // With argc 0 the range would start past its end.
    if (argc < 1) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace morvick
