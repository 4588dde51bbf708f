#include <windows.h>
// (kept apart: the other system headers build on the types of windows.h)
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/wide_text_win32.h"

namespace morvick {

namespace {

// The console window behind the stream, or nothing when the stream goes to a file or pipe.
HANDLE console_of(std::FILE* stream) {
    const intptr_t os_handle = _get_osfhandle(_fileno(stream));
    if (os_handle == -1) return nullptr;
    const HANDLE handle = reinterpret_cast<HANDLE>(os_handle);
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) ? handle : nullptr;
}

}  // namespace

bool open_terminal(std::FILE* stream) {
    const HANDLE console = console_of(stream);
    if (!console) return false;
    DWORD mode = 0;
    GetConsoleMode(console, &mode);
    // Without the terminal sequences the progress line could not erase itself.
    return SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// The console's window, not its buffer, is what a line must fit; the terminal sequences are
// switched on by open_terminal.
TerminalShape terminal_shape(std::FILE* stream) {
    TerminalShape shape;
    CONSOLE_SCREEN_BUFFER_INFO info;
    const HANDLE console = console_of(stream);
    if (console && GetConsoleScreenBufferInfo(console, &info)) {
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0) shape.columns = columns;
    }
    return shape;
}

bool write_text(std::FILE* stream, std::string_view text) {
    const HANDLE console = console_of(stream);
    if (!console) {
        // The same bytes as on every other system: no line ends turned into CR LF.
        _setmode(_fileno(stream), _O_BINARY);
        return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    }
    // What the C library holds for the stream goes first, so the order stays as written.
    std::fflush(stream);
    const std::wstring wide = wide_from_utf8(text);
    DWORD written = 0;
    if (WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) {
        return true;
    }
    errno = EIO;
    return false;
}

// A Windows program started without a standard stream has no handle for it, and the files it
// opens never take that place.
void keep_standard_streams_apart() {}

std::vector<std::string> program_arguments(int /*argc*/, char** /*argv*/) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; wide && i < count; ++i) args.push_back(utf8_from_wide(wide[i]));
    LocalFree(wide);
    return args;
}

}  // namespace morvick
