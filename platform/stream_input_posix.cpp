/*
 * Reads a file, pipe or standard input front to back through plain POSIX descriptors. open_stream
 * yields the input that the other functions work on; the first read failure is kept in it and
 * stops later reads.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/stream_input.h"

namespace morvick {

void close_stream(StreamInput& input) {
    if (input.owned) ::close(static_cast<int>(input.native));
    // Clearing both fields makes a second close, such as the destructor's, do nothing, so a
    // descriptor number since reused is not closed.
    input.native = -1;
    input.owned = false;
}

std::optional<StreamInput> open_stream(const std::string& path, FileProblem* problem) {
    StreamInput input;
    if (path == "-") {
        input.native = STDIN_FILENO;
    } else {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            if (problem) *problem = {path, system_reason(errno)};
            return std::nullopt;
        }
        input.native = fd;
        // Set before the checks below, so that a refused folder's descriptor is closed when input
        // goes out of scope.
        input.owned = true;
    }
    struct stat st;
    if (::fstat(static_cast<int>(input.native), &st) != 0 || S_ISDIR(st.st_mode)) {
        if (problem) *problem = {path, system_reason(S_ISDIR(st.st_mode) ? EISDIR : errno)};
        return std::nullopt;
    }
    return input;
}

size_t read_next(StreamInput& input, uint8_t* buffer, size_t length) {
    size_t done = 0;
    // A pipe may give less than asked, so 100 bytes can come as 60 and then 40. Bytes read before
    // a failure are still returned.
    while (done < length && input.error == 0) {
        const ssize_t got = ::read(static_cast<int>(input.native), buffer + done, length - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) input.error = errno;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

// What is left from where the file stands: the standard input may come in part-way.
std::optional<uint64_t> stream_size(const StreamInput& input) {
    const int fd = static_cast<int>(input.native);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // Moving by 0 only reports the position: at 300 in a 1000-byte file, 700 are left.
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0 || at > st.st_size) return std::nullopt;
    return static_cast<uint64_t>(st.st_size - at);
}

int stream_error(const StreamInput& input) {
    return input.error;
}

}  // namespace morvick
