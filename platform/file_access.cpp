// What the two systems' file access share: moving and closing the handles, the output path
// and the temporary outputs' names. Closing a handle (close_file) and discarding an unfinished
// output (discard) are each system's own.
#include "platform/file_access.h"

#include <cstdio>
#include <utility>

namespace morvick {

// The source is left with -1, so the handle has one owner and is not closed twice.
InputFile::InputFile(InputFile&& other) noexcept : native(std::exchange(other.native, -1)) {
#ifdef __EMSCRIPTEN_PTHREADS__
    shared_blocks = std::move(other.shared_blocks);
#endif
}
InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        // Closes the handle held so far, which would leak once overwritten.
        close_file(*this);
        native = std::exchange(other.native, -1);
#ifdef __EMSCRIPTEN_PTHREADS__
        shared_blocks = std::move(other.shared_blocks);
#endif
    }
    return *this;
}
InputFile::~InputFile() {
    close_file(*this);
}

// The temporary name is exchanged for an empty one because a moved-from string may keep its text,
// and the source's discard must not remove the file that now belongs here.
OutputFile::OutputFile(OutputFile&& other) noexcept
    : native(std::exchange(other.native, -1)),
      target_path(std::move(other.target_path)),
      temp_path(std::exchange(other.temp_path, {})),
      write_failed(other.write_failed),
      write_error(other.write_error) {}
OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        // Drops an output still unfinished here, with its temporary file, while its handle and
        // name are still known.
        discard();
        native = std::exchange(other.native, -1);
        target_path = std::move(other.target_path);
        temp_path = std::exchange(other.temp_path, {});
        write_failed = other.write_failed;
        write_error = other.write_error;
    }
    return *this;
}
OutputFile::~OutputFile() {
    discard();
}

namespace {

constexpr std::string_view kTemporaryMark = ".part-";
constexpr size_t kTemporaryDigits = 8;

// Upper-case digits are refused, since temporary_path_for writes lower case only.
bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

}  // namespace

std::string temporary_path_for(std::string_view target, uint32_t number) {
    // The extra place is for the zero that snprintf adds; only the digits are appended below, so
    // number 42 ends the name in "0000002a".
    char digits[kTemporaryDigits + 1];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(number));
    std::string path(target);
    path += kTemporaryMark;
    path.append(digits, kTemporaryDigits);
    return path;
}

bool is_temporary_of(std::string_view entry, std::string_view target) {
    // The exact length keeps the substr calls below in range and fixes the digit count: a
    // 5-character target needs an entry of 5 + 6 + 8 = 19.
    if (entry.size() != target.size() + kTemporaryMark.size() + kTemporaryDigits) return false;
    if (entry.substr(0, target.size()) != target) return false;
    if (entry.substr(target.size(), kTemporaryMark.size()) != kTemporaryMark) return false;
    for (const char c : entry.substr(target.size() + kTemporaryMark.size()))
        if (!is_hex_digit(c)) return false;
    return true;
}

std::string output_path(std::string_view output_folder, std::string_view file_name) {
    std::string path(output_folder);
    // Added whatever the folder ends with, so the folder is expected without a trailing separator.
    path += kPathSeparator;
    path += file_name;
    return path;
}

}  // namespace morvick
