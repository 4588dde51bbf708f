#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// What the system said when an operation on a file failed: the file's path and the system's
// own words for the reason ("No such file or directory"). Empty while nothing failed.
struct FileProblem {
    std::string path;
    std::string reason;

    bool empty() const { return reason.empty(); }
    // "PATH: REASON", or nothing while empty.
    std::string text() const { return empty() ? std::string() : path + ": " + reason; }
};

// The system's words for one of its error codes (errno, or GetLastError on Windows).
std::string system_reason(int code);

struct SharedBlocks;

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
    friend std::optional<InputFile> open_for_read(const std::string& path, FileProblem* problem);
    friend uint64_t file_size(const InputFile& file);
    friend size_t read_at(const InputFile& file, uint64_t offset, size_t length, uint8_t* buffer);
    friend uint64_t next_data_at(const InputFile& file, uint64_t offset);
    friend void close_file(InputFile& file);

    intptr_t native = -1;  // file descriptor, or HANDLE on Windows; -1 once closed
#ifdef __EMSCRIPTEN_PTHREADS__
    // The blocks of the file that the web build's threads read and share (thread_reads_web.h).
    std::shared_ptr<SharedBlocks> shared_blocks;
#endif
};

// Opens a regular file; a folder, a device or a pipe is refused (a folder with the system's
// words for one). Each operation that can fail sets problem, when given, to what the system
// said.
std::optional<InputFile> open_for_read(const std::string& path, FileProblem* problem = nullptr);
// Opens the file of this name in the folder, which ends with a separator, as open_for_read.
// Where the system tells the case of names apart and no entry has the name exactly, the one
// entry whose name matches it ignoring ASCII case is opened instead ("SC.MIP" for "sc.mip"),
// as Windows would find it; when several match, none is, and problem says so.
std::optional<InputFile> open_in_folder(const std::string& folder, std::string_view name,
                                        FileProblem* problem = nullptr);
uint64_t file_size(const InputFile& file);
// Reads up to length bytes from the absolute offset; returns the count actually read
// (short at the end of the file or on a read error).
size_t read_at(const InputFile& file, uint64_t offset, size_t length, uint8_t* buffer);
// The first offset from offset on that may hold bytes other than zero: past a hole of a
// sparse file, which reads as zeros, or the size of the file when only a hole follows. Where
// the system does not tell holes apart, offset itself.
uint64_t next_data_at(const InputFile& file, uint64_t offset);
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
    friend std::optional<OutputFile> create_for_write(const std::string& path,
                                                      FileProblem* problem);
    friend void write_bytes(OutputFile& file, std::span<const uint8_t> data);
    friend void write_bytes_at(OutputFile& file, uint64_t offset, std::span<const uint8_t> data);
    friend bool close_file(OutputFile& file, FileProblem* problem);

    // Closes the temporary file, if open, and removes it, if it is still there.
    void discard();

    // While open: the temporary file's handle and name, and whether a write has failed
    // (then close_file refuses to put the file in place) with the system's error code.
    intptr_t native = -1;
    std::string target_path;
    std::string temp_path;
    bool write_failed = false;
    int write_error = 0;
};

std::optional<OutputFile> create_for_write(const std::string& path, FileProblem* problem = nullptr);
// Appends at the current end; a failure is remembered and reported by close_file.
void write_bytes(OutputFile& file, std::span<const uint8_t> data);
// Overwrites bytes already written, from offset on; later appends still go to the end. A
// failure is remembered and reported by close_file.
void write_bytes_at(OutputFile& file, uint64_t offset, std::span<const uint8_t> data);
// Returns true when the complete file is now in place under its target name; otherwise the
// problem, when given, names the target and the first failure (of a write, the flush or the
// move into place).
bool close_file(OutputFile& file, FileProblem* problem = nullptr);

// Makes the folder and the folders it is in, those that do not exist yet; true when it exists
// as a folder afterwards. problem, when given, is set to what the system said otherwise.
bool make_folders(const std::string& path, FileProblem* problem = nullptr);

// Whether the path names a folder (or a link to one).
bool is_folder(const std::string& path);

// Whether this process may make files in the folder, as the system answers: a read-only mount
// refuses even the superuser. problem, when given, is set to what the system said otherwise.
bool may_write_into(const std::string& folder, FileProblem* problem = nullptr);

// output_folder, the platform separator, then the file name.
std::string output_path(std::string_view output_folder, std::string_view file_name);

// The name of a temporary output beside target: target, ".part-", then the eight lower-case
// hex digits of number.
std::string temporary_path_for(std::string_view target, uint32_t number);
// Whether entry is a name temporary_path_for gives for target, whatever the number.
bool is_temporary_of(std::string_view entry, std::string_view target);

}  // namespace morvick
