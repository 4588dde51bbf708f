// File access on Windows: the UTF-8 paths of the program are converted to UTF-16 and opened
// with the wide-character calls, so a path in any script works whatever the system code page.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <utility>

#include "platform/file_access.h"
#include "platform/wide_text_win32.h"

namespace morvick {

namespace {

// ReadFile and WriteFile take a 32-bit count; larger transfers go in pieces of this size.
constexpr DWORD kMaxTransfer = 0x40000000u;

HANDLE handle_of(intptr_t native) {
    return reinterpret_cast<HANDLE>(native);
}

bool is_open(intptr_t native) {
    return native != -1;
}

// Sets the problem, when one is asked for, to the path and the system's words for code.
void tell(FileProblem* problem, const std::string& path, DWORD code) {
    if (problem) *problem = {path, system_reason(static_cast<int>(code))};
}

void release(intptr_t& native) {
    if (is_open(native)) CloseHandle(handle_of(native));
    native = -1;
}

DWORD transfer_size(size_t rest) {
    return rest > kMaxTransfer ? kMaxTransfer : static_cast<DWORD>(rest);
}

// Writes all of data from offset on, or at the file pointer without one; false when the
// system refuses a part.
bool write_all(HANDLE h, std::span<const uint8_t> data, std::optional<uint64_t> offset) {
    for (size_t done = 0; done < data.size();) {
        OVERLAPPED at{};
        if (offset) {
            const uint64_t pos = *offset + done;
            at.Offset = static_cast<DWORD>(pos);
            at.OffsetHigh = static_cast<DWORD>(pos >> 32);
        }
        DWORD put = 0;
        if (!WriteFile(h, data.data() + done, transfer_size(data.size() - done), &put,
                       offset ? &at : nullptr) ||
            put == 0)
            return false;
        done += put;
    }
    return true;
}

// Creates a fresh temporary file beside the target, so that the final move stays on one
// volume. Others may read it while it is written.
HANDLE create_temp_beside(const std::string& target, std::string& temp_path) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string candidate = temporary_path_for(target, random());
        const HANDLE h =
            CreateFileW(wide_from_utf8(candidate).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            temp_path = std::move(candidate);
            return h;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

// The system's message in English where it has one, without its closing full stop and line
// break.
std::string system_reason(int code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason = length > 0 ? utf8_from_wide(std::wstring_view(text, length)) : "";
    LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == '.' || reason.back() == ' '))
        reason.pop_back();
    if (reason.empty()) reason = "system error " + std::to_string(code);
    return reason;
}

void close_file(InputFile& file) {
    release(file.native);
}

void OutputFile::discard() {
    release(native);
    if (!temp_path.empty()) DeleteFileW(wide_from_utf8(temp_path).c_str());
    temp_path.clear();
}

std::optional<InputFile> open_for_read(const std::string& path, FileProblem* problem) {
    const std::wstring wide = wide_from_utf8(path);
    if (wide.empty()) {
        tell(problem, path, ERROR_INVALID_NAME);
        return std::nullopt;
    }
    // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS, so it is no archive here.
    const HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            if (problem) *problem = {path, "Is a folder"};
        } else {
            tell(problem, path, code);
        }
        return std::nullopt;
    }
    // Only a file on disk is an archive: a pipe or a device is not.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        if (problem) *problem = {path, "not a regular file"};
        return std::nullopt;
    }
    InputFile file;
    file.native = reinterpret_cast<intptr_t>(h);
    return file;
}

// The system finds a name in any case of its letters by itself.
std::optional<InputFile> open_in_folder(const std::string& folder, std::string_view name,
                                        FileProblem* problem) {
    return open_for_read(folder + std::string(name), problem);
}

bool is_folder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(wide_from_utf8(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A folder's attributes and access lists do not tell alone whether a file may be made in it:
// one is made, as the conversion will make its outputs, and removed.
bool may_write_into(const std::string& folder, FileProblem* problem) {
    std::string probe;
    const HANDLE h = create_temp_beside(output_path(folder, "morvick-check"), probe);
    if (h == INVALID_HANDLE_VALUE) {
        tell(problem, folder, GetLastError());
        return false;
    }
    CloseHandle(h);
    DeleteFileW(wide_from_utf8(probe).c_str());
    return true;
}

bool make_folders(const std::string& path, FileProblem* problem) {
    const std::filesystem::path folder(wide_from_utf8(path));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error && std::filesystem::is_directory(folder, error)) return true;
    if (problem) {
        *problem = {path,
                    error ? error.message() : system_reason(static_cast<int>(ERROR_DIRECTORY))};
    }
    return false;
}

uint64_t file_size(const InputFile& file) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_of(file.native), &size)) return 0;
    return static_cast<uint64_t>(size.QuadPart);
}

size_t read_at(const InputFile& file, uint64_t offset, size_t length, uint8_t* buffer) {
    size_t done = 0;
    while (done < length) {
        OVERLAPPED at{};
        const uint64_t pos = offset + done;
        at.Offset = static_cast<DWORD>(pos);
        at.OffsetHigh = static_cast<DWORD>(pos >> 32);
        DWORD got = 0;
        if (!ReadFile(handle_of(file.native), buffer + done, transfer_size(length - done), &got,
                      &at) ||
            got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

// The walk reads every byte here: finding the allocated ranges of a sparse file would take a
// query per range, and archives on Windows are not sparse in practice.
uint64_t next_data_at(const InputFile& /*file*/, uint64_t offset) {
    return offset;
}

std::optional<OutputFile> create_for_write(const std::string& path, FileProblem* problem) {
    if (wide_from_utf8(path).empty()) {
        tell(problem, path, ERROR_INVALID_NAME);
        return std::nullopt;
    }
    OutputFile file;
    file.target_path = path;
    const HANDLE h = create_temp_beside(path, file.temp_path);
    if (h == INVALID_HANDLE_VALUE) {
        tell(problem, path, GetLastError());
        return std::nullopt;
    }
    file.native = reinterpret_cast<intptr_t>(h);
    return file;
}

void write_bytes(OutputFile& file, std::span<const uint8_t> data) {
    if (!file.write_failed && !write_all(handle_of(file.native), data, std::nullopt)) {
        file.write_failed = true;
        file.write_error = static_cast<int>(GetLastError());
    }
}

void write_bytes_at(OutputFile& file, uint64_t offset, std::span<const uint8_t> data) {
    const HANDLE h = handle_of(file.native);
    // A write at an offset moves the file pointer of a synchronous handle: appends go on at
    // the end.
    if (!file.write_failed &&
        (!write_all(h, data, offset) || !SetFilePointerEx(h, LARGE_INTEGER{}, nullptr, FILE_END))) {
        file.write_failed = true;
        file.write_error = static_cast<int>(GetLastError());
    }
}

bool close_file(OutputFile& file, FileProblem* problem) {
    if (!is_open(file.native)) return false;
    DWORD code = file.write_failed ? static_cast<DWORD>(file.write_error) : 0;
    if (file.write_failed && code == 0) code = ERROR_WRITE_FAULT;
    if (code == 0 && !FlushFileBuffers(handle_of(file.native))) code = GetLastError();
    release(file.native);
    // Fails, leaving the old file as it was, while another program holds the target open
    // without sharing it. With write-through the move returns once it is on disk, the new name
    // as durable as the file. The new file has the folder's inherited permissions, as any
    // file made there: Windows keeps no mode of the old file to carry over.
    if (code == 0 && !MoveFileExW(wide_from_utf8(file.temp_path).c_str(),
                                  wide_from_utf8(file.target_path).c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        code = GetLastError();
    }
    if (code == 0) file.temp_path.clear();
    if (code != 0) tell(problem, file.target_path, code);
    file.discard();
    return code == 0;
}

}  // namespace morvick
