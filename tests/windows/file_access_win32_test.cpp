// File access on Windows, with the cases that only Windows has: paths outside the system
// code page, and an output that another program holds open without sharing it.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "platform/file_access.h"
#include "platform/wide_text_win32.h"
#include "support/testing/temp_folder.h"

namespace morvick {
namespace {

// The folder's path in UTF-8, as the program keeps paths (TempFolder's is in the code page).
std::string utf8_path(const std::filesystem::path& path) {
    return utf8_from_wide(path.wstring());
}

std::vector<uint8_t> read_wide(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder named with 表, whose Shift_JIS form ends in the byte of a backslash, and with a
// character that no single-byte code page has.
std::filesystem::path japanese_folder(const TempFolder& temp) {
    const std::filesystem::path folder =
        std::filesystem::path(temp.path()) / std::filesystem::path(u8"ゲーム/表示");
    std::filesystem::create_directories(folder);
    return folder;
}

TEST(WideText, RoundTripsEveryScript) {
    const std::string text = "C:\\ゲーム\\表示\\MOORWREN VASTELIN\\ é ß \xF0\x9F\x98\x80";
    const std::wstring wide = wide_from_utf8(text);
    EXPECT_EQ(wide.substr(0, 6), L"C:\\\x30B2\x30FC\x30E0");
    EXPECT_EQ(utf8_from_wide(wide), text);
    EXPECT_EQ(wide_from_utf8(""), L"");
    EXPECT_EQ(utf8_from_wide(L""), "");
}

TEST(FileAccessWin32, ReadsAndReplacesUnderAJapanesePath) {
    TempFolder temp;
    const std::filesystem::path folder = japanese_folder(temp);
    const std::string archive = utf8_path(folder / "sc.mip");
    const std::vector<uint8_t> content = bytes_of(1000, 3);
    {
        std::optional<OutputFile> out = create_for_write(archive);
        ASSERT_TRUE(out);
        write_bytes(*out, content);
        ASSERT_TRUE(close_file(*out));
    }
    EXPECT_EQ(read_wide(folder / "sc.mip"), content);

    std::optional<InputFile> in = open_for_read(archive);
    ASSERT_TRUE(in);
    EXPECT_EQ(file_size(*in), 1000u);
    std::vector<uint8_t> buffer(300, 0xEE);
    EXPECT_EQ(read_at(*in, 900, 300, buffer.data()), 100u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 100, content.begin() + 900));
    EXPECT_EQ(read_at(*in, 5000, 10, buffer.data()), 0u);
    close_file(*in);

    // Replacing it leaves the new file alone in the folder, with no temporary file beside it.
    std::optional<OutputFile> again = create_for_write(archive);
    ASSERT_TRUE(again);
    write_bytes(*again, bytes_of(10, 9));
    EXPECT_EQ(read_wide(folder / "sc.mip"), content);
    ASSERT_TRUE(close_file(*again));
    EXPECT_EQ(read_wide(folder / "sc.mip"), bytes_of(10, 9));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(FileAccessWin32, MissingFilesFoldersAndFoldersToWriteIntoFail) {
    TempFolder temp;
    EXPECT_FALSE(open_for_read(temp.file("missing.mip")));
    EXPECT_FALSE(open_for_read(temp.path()));
    EXPECT_FALSE(create_for_write(temp.file("no/such/qrv_sc.pdb")));
    EXPECT_EQ(count_entries(temp.path()), 0u);
}

// The archive's name in another case is the same file to the system; a folder that may be
// written is tried with a file made and removed, and nothing of it stays.
TEST(FileAccessWin32, ArchivesInAnyCaseAndFoldersToWriteInto) {
    TempFolder temp;
    write_file_bytes(temp.file("SC.MIP"), bytes_of(10, 1));
    std::optional<InputFile> archive = open_in_folder(temp.path() + "\\", "sc.mip");
    ASSERT_TRUE(archive);
    EXPECT_EQ(file_size(*archive), 10u);
    EXPECT_TRUE(is_folder(temp.path()));
    EXPECT_FALSE(is_folder(temp.file("SC.MIP")));
    EXPECT_TRUE(may_write_into(temp.path()));
    FileProblem problem;
    EXPECT_FALSE(may_write_into(temp.file("no such folder"), &problem));
    EXPECT_EQ(problem.path, temp.file("no such folder"));
    EXPECT_FALSE(problem.reason.empty());
    EXPECT_EQ(count_entries(temp.path()), 1u);
}

// A sync tool or an editor that holds the database open without sharing it: the new file
// cannot take its place, the old one stays as it was, and no temporary file is left.
TEST(FileAccessWin32, OutputHeldOpenWithoutSharingKeepsTheOldFile) {
    TempFolder temp;
    const std::string target = temp.file("qrv_sc.pdb");
    const std::vector<uint8_t> previous = bytes_of(3000, 4);
    write_file_bytes(target, previous);
    const HANDLE holder = CreateFileW(wide_from_utf8(target).c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    std::optional<OutputFile> out = create_for_write(target);
    const bool written = out && (write_bytes(*out, bytes_of(100, 5)), close_file(*out));
    EXPECT_FALSE(written);
    CloseHandle(holder);

    EXPECT_EQ(read_file_bytes(target), previous);
    EXPECT_EQ(count_entries(temp.path()), 1u);
}

TEST(FileAccessWin32, OpenArchiveLetsOthersReadButNotWrite) {
    TempFolder temp;
    const std::string archive = temp.file("res.mip");
    write_file_bytes(archive, bytes_of(64, 1));
    std::optional<InputFile> in = open_for_read(archive);
    ASSERT_TRUE(in);
    const std::wstring wide = wide_from_utf8(archive);
    const HANDLE reader = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    const HANDLE writer = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
}

}  // namespace
}  // namespace morvick
