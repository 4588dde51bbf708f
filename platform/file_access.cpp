#include "platform/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

namespace morvick {

namespace {

bool is_open(intptr_t native) {
    return native >= 0;
}
void close_native(intptr_t native) {
    ::close(static_cast<int>(native));
}

void release(intptr_t& native) {
    if (is_open(native)) close_native(native);
    native = -1;
}

void remove_temp(OutputFile& file) {
    release(file.native);
    if (!file.temp_path.empty()) std::remove(file.temp_path.c_str());
    file.temp_path.clear();
}

}  // namespace

InputFile::InputFile(InputFile&& other) noexcept : native(std::exchange(other.native, -1)) {}
InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        release(native);
        native = std::exchange(other.native, -1);
    }
    return *this;
}
InputFile::~InputFile() {
    release(native);
}

void close_file(InputFile& file) {
    release(file.native);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : native(std::exchange(other.native, -1)),
      target_path(std::move(other.target_path)),
      temp_path(std::exchange(other.temp_path, {})),
      write_failed(other.write_failed) {}
OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        remove_temp(*this);
        native = std::exchange(other.native, -1);
        target_path = std::move(other.target_path);
        temp_path = std::exchange(other.temp_path, {});
        write_failed = other.write_failed;
    }
    return *this;
}
OutputFile::~OutputFile() {
    remove_temp(*this);
}

std::string output_path(std::string_view output_folder, std::string_view file_name) {
    std::string path(output_folder);
    path += kPathSeparator;
    path += file_name;
    return path;
}

std::optional<InputFile> open_for_read(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    // A folder opens on POSIX but is no archive.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    InputFile file;
    file.native = fd;
    return file;
}

uint64_t file_size(const InputFile& file) {
    struct stat st;
    if (::fstat(static_cast<int>(file.native), &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

size_t read_at(const InputFile& file, uint64_t offset, size_t length, uint8_t* buffer) {
    size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(static_cast<int>(file.native), buffer + done, length - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

std::optional<OutputFile> create_for_write(const std::string& path) {
    OutputFile file;
    file.target_path = path;
    // A fresh name beside the target, so the rename stays on one file system. The mode
    // 0666 lets the umask decide the permissions, as for any plainly created file.
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".part-%08x", static_cast<unsigned>(random()));
        std::string temp = path + suffix;
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file.native = fd;
            file.temp_path = std::move(temp);
            return file;
        }
        if (errno != EEXIST) break;
    }
    return std::nullopt;
}

void write_bytes(OutputFile& file, std::span<const uint8_t> data) {
    size_t done = 0;
    while (!file.write_failed && done < data.size()) {
        const ssize_t put =
            ::write(static_cast<int>(file.native), data.data() + done, data.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            file.write_failed = true;
            break;
        }
        done += static_cast<size_t>(put);
    }
}

bool close_file(OutputFile& file) {
    if (!is_open(file.native)) return false;
    bool ok = !file.write_failed && ::fsync(static_cast<int>(file.native)) == 0;
    ok = (::close(static_cast<int>(file.native)) == 0) && ok;
    file.native = -1;
    ok = ok && ::rename(file.temp_path.c_str(), file.target_path.c_str()) == 0;
    if (ok) file.temp_path.clear();
    remove_temp(file);
    return ok;
}

}  // namespace morvick
