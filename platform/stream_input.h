#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_access.h"

namespace morvick {

// A file read once, front to back: a regular file, a FIFO or a pipe, or the standard input
// for the name "-". Move-only; closes what it opened (never the standard input).
class StreamInput {
  public:
    StreamInput() = default;
    StreamInput(StreamInput&& other) noexcept;
    StreamInput& operator=(StreamInput&& other) noexcept;
    StreamInput(const StreamInput&) = delete;
    StreamInput& operator=(const StreamInput&) = delete;
    ~StreamInput();

  private:
    friend std::optional<StreamInput> open_stream(const std::string& path, FileProblem* problem);
    friend size_t read_next(StreamInput& input, uint8_t* buffer, size_t length);
    friend std::optional<uint64_t> stream_size(const StreamInput& input);
    friend int stream_error(const StreamInput& input);
    friend void close_stream(StreamInput& input);

    intptr_t native = -1;  // file descriptor, or HANDLE on Windows
    bool owned = false;    // opened here, and so closed here
    int error = 0;         // the system's code for a read that failed: what was read is all
};

// Opens path for reading, "-" as the standard input. A FIFO is opened as it is: the open
// waits for a writer. A folder does not open. A failure sets problem, when given, to what the
// system said.
std::optional<StreamInput> open_stream(const std::string& path, FileProblem* problem = nullptr);
// Reads up to length bytes from where the last read ended; fewer only at the end of the
// file or when a read fails (then stream_error tells).
size_t read_next(StreamInput& input, uint8_t* buffer, size_t length);
// What is left of a regular file; nothing for a pipe, a FIFO or a terminal.
std::optional<uint64_t> stream_size(const StreamInput& input);
// The system's code for the read that failed (errno, or GetLastError on Windows); 0 while none
// has.
int stream_error(const StreamInput& input);
// Closes what open_stream opened (never the standard input); the input reads nothing after.
void close_stream(StreamInput& input);

}  // namespace morvick
