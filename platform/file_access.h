#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvick {

// The platform's path separator, placed between an output folder and a file name.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

class InputFile;
class OutputFile;
std::optional<InputFile> open_for_read(const std::string& path);
uint64_t file_size(const InputFile& file);
size_t read_at(const InputFile& file, uint64_t offset, size_t length, uint8_t* buffer);
void close_file(InputFile& file);
std::optional<OutputFile> create_for_write(const std::string& path);
void write_bytes(OutputFile& file, std::span<const uint8_t> data);
void write_bytes_at(OutputFile& file, uint64_t offset, std::span<const uint8_t> data);
bool close_file(OutputFile& file);

// An archive opened for reading; others may read it too. Move-only, closes itself. Only the
// operations below reach its handle.
class InputFile {
  public:
    InputFile() = default;
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // The system's handle, for looking at it (a file descriptor, or a HANDLE on Windows).
    intptr_t native_handle() const { return native; }

  private:
    friend std::optional<InputFile> open_for_read(const std::string& path);
    friend uint64_t file_size(const InputFile& file);
    friend size_t read_at(const InputFile& file, uint64_t offset, size_t length, uint8_t* buffer);
    friend void close_file(InputFile& file);

    intptr_t native = -1;  // file descriptor, or HANDLE on Windows; -1 once closed
};

std::optional<InputFile> open_for_read(const std::string& path);
uint64_t file_size(const InputFile& file);
// Reads up to length bytes from the absolute offset; returns the count actually read
// (short at the end of the file or on a read error).
size_t read_at(const InputFile& file, uint64_t offset, size_t length, uint8_t* buffer);
void close_file(InputFile& file);

// An output database being written. The bytes go to a temporary file beside the target;
// close_file flushes it to disk and renames it over the target only when every write
// succeeded, so the target is either the complete new file or untouched.
class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // an output that was never closed is discarded

    // Where the bytes go until close_file puts them in place; empty once closed.
    const std::string& temporary_path() const { return temp_path; }

  private:
    friend std::optional<OutputFile> create_for_write(const std::string& path);
    friend void write_bytes(OutputFile& file, std::span<const uint8_t> data);
    friend void write_bytes_at(OutputFile& file, uint64_t offset, std::span<const uint8_t> data);
    friend bool close_file(OutputFile& file);

    // Closes the temporary file, if open, and removes it, if it is still there.
    void discard();

    // While open: the temporary file's handle and name, and whether a write has failed
    // (then close_file refuses to put the file in place).
    intptr_t native = -1;
    std::string target_path;
    std::string temp_path;
    bool write_failed = false;
};

std::optional<OutputFile> create_for_write(const std::string& path);
// Appends at the current end; a failure is remembered and reported by close_file.
void write_bytes(OutputFile& file, std::span<const uint8_t> data);
// Overwrites bytes already written, from offset on; later appends still go to the end. A
// failure is remembered and reported by close_file.
void write_bytes_at(OutputFile& file, uint64_t offset, std::span<const uint8_t> data);
// Returns true when the complete file is now in place under its target name.
bool close_file(OutputFile& file);

// output_folder, the platform separator, then the file name.
std::string output_path(std::string_view output_folder, std::string_view file_name);

}  // namespace morvick
