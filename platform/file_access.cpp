// What the two systems' file access share: moving and closing the handles, and the output
// path. Closing a handle (close_file) and discarding an unfinished output (discard) are each
// system's own.
#include "platform/file_access.h"

#include <utility>

namespace morvick {

InputFile::InputFile(InputFile&& other) noexcept : native(std::exchange(other.native, -1)) {}
InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        close_file(*this);
        native = std::exchange(other.native, -1);
    }
    return *this;
}
InputFile::~InputFile() {
    close_file(*this);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : native(std::exchange(other.native, -1)),
      target_path(std::move(other.target_path)),
      temp_path(std::exchange(other.temp_path, {})),
      write_failed(other.write_failed),
      write_error(other.write_error) {}
OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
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

std::string output_path(std::string_view output_folder, std::string_view file_name) {
    std::string path(output_folder);
    path += kPathSeparator;
    path += file_name;
    return path;
}

}  // namespace morvick
