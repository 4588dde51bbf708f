#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_access.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/em_asm.h>
#endif
#ifdef __EMSCRIPTEN_PTHREADS__
#include "platform/thread_reads_web.h"
#endif

namespace morvick {

namespace {

bool is_open(intptr_t native) {
    return native >= 0;
}
void close_native(intptr_t native) {
    ::close(static_cast<int>(native));
}

// Sets the problem, when one is asked for, to the path and the system's words for code.
void tell(FileProblem* problem, const std::string& path, int code) {
    if (problem) *problem = {path, system_reason(code)};
}

void release(intptr_t& native) {
    if (is_open(native)) close_native(native);
    native = -1;
}

// Writes all of data from offset on, or at the end without one; false when the system
// refuses a part.
bool write_all(int fd, std::span<const uint8_t> data, std::optional<uint64_t> offset) {
    for (size_t done = 0; done < data.size();) {
        const uint8_t* from = data.data() + done;
        const size_t rest = data.size() - done;
        const ssize_t put = offset ? ::pwrite(fd, from, rest, static_cast<off_t>(*offset + done))
                                   : ::write(fd, from, rest);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

// Reads up to length bytes at offset: the count read, or -1 when the system refuses.
#ifdef __EMSCRIPTEN__
// The web build's C library hands the file system only the low 32 bits of a read's offset,
// as a signed number: every read past 2 GiB would fail. The read goes to the module's file
// system with the whole offset instead (exact as a double up to 2^53), on the main thread,
// which serves the file system for every thread.
long read_at_offset(int fd, uint64_t offset, size_t length, uint8_t* buffer) {
    // clang-format off
    const double got = MAIN_THREAD_EM_ASM_DOUBLE({
        try {
            return FS.read(FS.getStream($0), HEAP8, $1, $2, $3);
        } catch (error) {
            return -1;
        }
    }, fd, buffer, length, static_cast<double>(offset));
    // clang-format on
    if (got >= 0) return static_cast<long>(got);
    errno = EIO;
    return -1;
}
#else
long read_at_offset(int fd, uint64_t offset, size_t length, uint8_t* buffer) {
    return static_cast<long>(::pread(fd, buffer, length, static_cast<off_t>(offset)));
}
#endif

}  // namespace

std::string system_reason(int code) {
    return std::strerror(code);
}

void close_file(InputFile& file) {
#ifdef __EMSCRIPTEN_PTHREADS__
    file.shared_blocks.reset();
#endif
    release(file.native);
}

void OutputFile::discard() {
    release(native);
    if (!temp_path.empty()) std::remove(temp_path.c_str());
    temp_path.clear();
}

// Opens without waiting: a FIFO would otherwise hold the open until a writer came, and
// nothing could stop the run meanwhile. Only a regular file is an archive (not a folder, a
// FIFO, a device or a socket); it is read with blocking reads, as any file.
std::optional<InputFile> open_for_read(const std::string& path, FileProblem* problem) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        tell(problem, path, errno);
        return std::nullopt;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        tell(problem, path, errno);
        ::close(fd);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode)) {
            tell(problem, path, EISDIR);
        } else if (problem) {
            *problem = {path, "not a regular file"};
        }
        return std::nullopt;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        tell(problem, path, errno);
        ::close(fd);
        return std::nullopt;
    }
    InputFile file;
    file.native = fd;
#ifdef __EMSCRIPTEN_PTHREADS__
    file.shared_blocks = shared_blocks_for(path);
#endif
    return file;
}

namespace {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// The names of the folder's entries that match name ignoring ASCII case; none when the folder
// cannot be read.
std::vector<std::string> entries_matching(const std::string& folder, std::string_view name) {
    std::vector<std::string> matches;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return matches;
    while (const dirent* entry = ::readdir(dir)) {
        if (equal_ignoring_ascii_case(entry->d_name, name)) matches.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(matches.begin(), matches.end());
    return matches;
}

}  // namespace

std::optional<InputFile> open_in_folder(const std::string& folder, std::string_view name,
                                        FileProblem* problem) {
    const std::string exact = folder + std::string(name);
    struct stat st;
    if (::lstat(exact.c_str(), &st) == 0 || errno != ENOENT) return open_for_read(exact, problem);
    const std::vector<std::string> matches = entries_matching(folder, name);
    if (matches.size() == 1) return open_for_read(folder + matches[0], problem);
    if (matches.empty()) return open_for_read(exact, problem);
    if (problem) {
        std::string names;
        for (const std::string& match : matches) names += (names.empty() ? "" : ", ") + match;
        *problem = {exact, "no such file, and several names match it ignoring case: " + names};
    }
    return std::nullopt;
}

bool is_folder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool may_write_into(const std::string& folder, FileProblem* problem) {
    if (::access(folder.c_str(), W_OK | X_OK) == 0) return true;
    tell(problem, folder, errno);
    return false;
}

bool make_folders(const std::string& path, FileProblem* problem) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (!error && std::filesystem::is_directory(path, error)) return true;
    if (problem) *problem = {path, error ? error.message() : system_reason(ENOTDIR)};
    return false;
}

uint64_t file_size(const InputFile& file) {
    struct stat st;
    if (::fstat(static_cast<int>(file.native), &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

size_t read_at(const InputFile& file, uint64_t offset, size_t length, uint8_t* buffer) {
#ifdef __EMSCRIPTEN_PTHREADS__
    if (file.shared_blocks) {
        const long direct = read_on_this_thread(*file.shared_blocks, offset, length, buffer);
        if (direct >= 0) return static_cast<size_t>(direct);
    }
#endif
    size_t done = 0;
    while (done < length) {
        const long got = read_at_offset(static_cast<int>(file.native), offset + done, length - done,
                                        buffer + done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

// Where the system has no SEEK_DATA, or the file system does not answer it (EINVAL), every
// offset may hold data. ENXIO: nothing but a hole from offset to the end.
uint64_t next_data_at(const InputFile& file, uint64_t offset) {
#ifdef SEEK_DATA
    const off_t data =
        ::lseek(static_cast<int>(file.native), static_cast<off_t>(offset), SEEK_DATA);
    if (data >= 0) return std::max(offset, static_cast<uint64_t>(data));
    if (errno == ENXIO) return std::max(offset, file_size(file));
#else
    (void)file;
#endif
    return offset;
}

namespace {

// A writer holds an exclusive advisory lock on its temporary file from creating it until it
// has renamed it, so a temporary file that no one holds is one a run left behind when it was
// killed. Such files of the target's name are removed before a new one is made.
bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the file when it is a regular file that no writer holds; the name is checked to
// still be that file once it is locked, so a file made anew under it in between is kept.
void remove_if_unheld(const std::string& temp) {
    const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) return;
    struct stat held;
    struct stat named;
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(temp.c_str(), &named) == 0 && same_file(held, named)) {
        ::unlink(temp.c_str());
    }
    ::close(fd);
}

// The folder that holds path, with its separator ("./" for a bare name).
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

void remove_left_temps(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = folder_of(path);
    const std::string target = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* entries = ::opendir(folder.c_str());
    if (entries == nullptr) return;
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(entries))
        if (is_temporary_of(entry->d_name, target)) found.push_back(folder + entry->d_name);
    ::closedir(entries);
    for (const std::string& temp : found) remove_if_unheld(temp);
}

// Takes the writer's lock on a file just made under temp. False when a cleaner of another run
// removed the file before the lock was had; then the writer makes another.
bool lock_fresh_temp(int fd, const std::string& temp) {
    int locked;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    // Where the file system has no locks, no cleaner can take the file either.
    if (locked != 0) return true;
    struct stat held;
    struct stat named;
    return ::fstat(fd, &held) == 0 && ::lstat(temp.c_str(), &named) == 0 && same_file(held, named);
}

// A file that replaces an old one keeps the old one's permissions, so that a database its
// owner had made private stays private; a new file has what the umask gives. Set before a
// byte is written. Only a regular file passes its permissions on, never a link's.
void keep_permissions_of(const std::string& path, int fd) {
    struct stat old;
    if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 0777);
}

// Makes the folder's entries durable, the new name among them: without it a power cut just
// after the rename could bring the old name back. A file system that cannot sync a folder
// has nothing more to make durable, and the file is in place either way.
void sync_folder_of(const std::string& path) {
    const int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::optional<OutputFile> create_for_write(const std::string& path, FileProblem* problem) {
    remove_left_temps(path);
    OutputFile file;
    file.target_path = path;
    // A fresh name beside the target, so the rename stays on one file system. The mode
    // 0666 lets the umask decide the permissions, as for any plainly created file, unless
    // an old file passes its own on.
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string temp = temporary_path_for(path, random());
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            tell(problem, path, errno);
            return std::nullopt;
        }
        if (!lock_fresh_temp(fd, temp)) {
            ::close(fd);
            continue;
        }
        keep_permissions_of(path, fd);
        file.native = fd;
        file.temp_path = std::move(temp);
        return file;
    }
    tell(problem, path, EEXIST);
    return std::nullopt;
}

void write_bytes(OutputFile& file, std::span<const uint8_t> data) {
    if (!file.write_failed && !write_all(static_cast<int>(file.native), data, std::nullopt)) {
        file.write_failed = true;
        file.write_error = errno != 0 ? errno : EIO;
    }
}

void write_bytes_at(OutputFile& file, uint64_t offset, std::span<const uint8_t> data) {
    if (!file.write_failed && !write_all(static_cast<int>(file.native), data, offset)) {
        file.write_failed = true;
        file.write_error = errno != 0 ? errno : EIO;
    }
}

// The rename comes before the close, while the lock is still held, so that no cleaner of
// another run can take the file between them. With the data flushed by fsync, the close has
// nothing left to report.
bool close_file(OutputFile& file, FileProblem* problem) {
    if (!is_open(file.native)) return false;
    int code = file.write_failed ? file.write_error : 0;
    if (code == 0 && ::fsync(static_cast<int>(file.native)) != 0) code = errno;
    if (code == 0 && ::rename(file.temp_path.c_str(), file.target_path.c_str()) != 0) code = errno;
    ::close(static_cast<int>(file.native));
    file.native = -1;
    if (code == 0) {
        file.temp_path.clear();
        sync_folder_of(file.target_path);
    } else {
        tell(problem, file.target_path, code);
    }
    file.discard();
    return code == 0;
}

}  // namespace morvick
