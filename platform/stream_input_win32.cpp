// The standard input is read through its handle, below the C library's text mode, so that a
// database piped in arrives byte for byte.
#include <windows.h>


#include "platform/stream_input.h"
#include "platform/wide_text_win32.h"

namespace morvick {

namespace {

HANDLE handle_of(intptr_t native) {
    return reinterpret_cast<HANDLE>(native);
}

constexpr DWORD kMaxTransfer = 0x40000000u;

}  // namespace

void close_stream(StreamInput& input) {
    if (input.owned) CloseHandle(handle_of(input.native));
    input.native = -1;
    input.owned = false;
}

// A folder does not open without FILE_FLAG_BACKUP_SEMANTICS.
std::optional<StreamInput> open_stream(const std::string& path, FileProblem* problem) {
    StreamInput input;
    if (path == "-") {
        const HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
        if (h == nullptr || h == INVALID_HANDLE_VALUE) {
            if (problem) *problem = {path, system_reason(static_cast<int>(ERROR_INVALID_HANDLE))};
            return std::nullopt;
        }
        input.native = reinterpret_cast<intptr_t>(h);
        return input;
    }
    const std::wstring wide = wide_from_utf8(path);
    const HANDLE h =
        wide.empty() ? INVALID_HANDLE_VALUE
                     : CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = wide.empty() ? ERROR_INVALID_NAME : GetLastError();
        if (problem) *problem = {path, system_reason(static_cast<int>(code))};
        return std::nullopt;
    }
    input.native = reinterpret_cast<intptr_t>(h);
    input.owned = true;
    return input;
}

// A pipe whose writer has gone reports ERROR_BROKEN_PIPE: that is its end, not a failure.
size_t read_next(StreamInput& input, uint8_t* buffer, size_t length) {
    size_t done = 0;
    while (done < length && input.error == 0) {
        const size_t rest = length - done;
        DWORD got = 0;
        if (!ReadFile(handle_of(input.native), buffer + done,
                      rest > kMaxTransfer ? kMaxTransfer : static_cast<DWORD>(rest), &got,
                      nullptr)) {
            const DWORD code = GetLastError();
            if (code != ERROR_BROKEN_PIPE) input.error = static_cast<int>(code);
            break;
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

// What is left from where the file stands: the standard input may come in part-way.
std::optional<uint64_t> stream_size(const StreamInput& input) {
    const HANDLE h = handle_of(input.native);
    if (GetFileType(h) != FILE_TYPE_DISK) return std::nullopt;
    LARGE_INTEGER size;
    LARGE_INTEGER at;
    if (!GetFileSizeEx(h, &size) || !SetFilePointerEx(h, LARGE_INTEGER{}, &at, FILE_CURRENT) ||
        at.QuadPart > size.QuadPart)
        return std::nullopt;
    return static_cast<uint64_t>(size.QuadPart - at.QuadPart);
}

int stream_error(const StreamInput& input) {
    return input.error;
}

}  // namespace morvick
