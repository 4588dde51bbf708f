// What the file operations do with things that are not plain files, and with the temporary
// files of runs that were killed while writing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/file_access.h"
#include "support/testing/temp_folder.h"

namespace morvick {
namespace {

// Runs open_for_read in a child that an alarm ends after five seconds, so that an open which
// waits for ever fails the test instead of hanging it. The child's exit status: 0 refused,
// 1 opened.
int open_in_child(const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(5);
        ::_exit(open_for_read(path) ? 1 : 0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

TEST(FileAccessSafety, OnlyRegularFilesOpenAsArchives) {
    TempFolder folder;
    ASSERT_EQ(::mkfifo(folder.file("fifo.mip").c_str(), 0600), 0);
    write_file_bytes(folder.file("plain.mip"), {1, 2, 3});
    std::filesystem::create_symlink(folder.file("plain.mip"), folder.file("link.mip"));
    struct Case {
        std::string path;
        int status;
    };
    const Case cases[] = {
        {folder.file("fifo.mip"), 0}, {"/dev/null", 0},
        {folder.path(), 0},           {folder.file("plain.mip"), 1},
        {folder.file("link.mip"), 1},  // a link to a file is that file
    };
    for (const Case& c : cases) EXPECT_EQ(open_in_child(c.path), c.status) << c.path;

    // A file that opens reads with blocking reads as before.
    std::optional<InputFile> file = open_for_read(folder.file("plain.mip"));
    ASSERT_TRUE(file);
    EXPECT_EQ(::fcntl(static_cast<int>(file->native_handle()), F_GETFL) & O_NONBLOCK, 0);
    uint8_t bytes[3] = {};
    EXPECT_EQ(read_at(*file, 0, 3, bytes), 3u);
    EXPECT_EQ(bytes[2], 3);
}

std::set<std::string> entries_of(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(FileAccessSafety, ATemporaryFileThatARunLeftBehindIsRemovedByTheNextWrite) {
    TempFolder folder;
    const std::string target = folder.file("qrv_res.pdb");
    // A run killed while writing: its temporary file stays.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::optional<OutputFile> out = create_for_write(target);
        if (out) write_bytes(*out, std::vector<uint8_t>(1000, 7));
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::set<std::string> left = entries_of(folder.path());
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(left.begin()->rfind("qrv_res.pdb.part-", 0), 0u);

    std::optional<OutputFile> next = create_for_write(target);
    ASSERT_TRUE(next);
    EXPECT_EQ(left.count(std::filesystem::path(next->temporary_path()).filename().string()), 0u);
    EXPECT_EQ(entries_of(folder.path()).size(), 1u);  // only the new one
    write_bytes(*next, std::vector<uint8_t>{1, 2, 3});
    ASSERT_TRUE(close_file(*next));
    EXPECT_EQ(entries_of(folder.path()), std::set<std::string>{"qrv_res.pdb"});
}

TEST(FileAccessSafety, TemporaryFilesInUseOrOfOtherNamesAreKept) {
    TempFolder folder;
    const std::string target = folder.file("qrv_res.pdb");
    // Another conversion writing the same target: its lock keeps its file.
    std::optional<OutputFile> running = create_for_write(target);
    ASSERT_TRUE(running);
    const std::string running_name =
        std::filesystem::path(running->temporary_path()).filename().string();
    // A file of the pattern held by a lock on an open description of its own.
    write_file_bytes(folder.file("qrv_res.pdb.part-0000beef"), {1});
    const int holder = ::open(folder.file("qrv_res.pdb.part-0000beef").c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // Names outside the pattern of this target, and a FIFO that has the pattern's name.
    const std::vector<std::string> others = {"qrv_sc.pdb.part-12345678", "qrv_res.pdb.part-1234567",
                                             "qrv_res.pdb.part-ABCDEF01", "qrv_res.pdb.part-x",
                                             "qrv_res.pdb"};
    for (const std::string& name : others) write_file_bytes(folder.file(name), {2});
    ASSERT_EQ(::mkfifo(folder.file("qrv_res.pdb.part-0000f1f0").c_str(), 0600), 0);
    // Left behind: removed.
    write_file_bytes(folder.file("qrv_res.pdb.part-deadbeef"), {3});

    std::optional<OutputFile> out = create_for_write(target);
    ASSERT_TRUE(out);
    std::set<std::string> expected(others.begin(), others.end());
    expected.insert({running_name, "qrv_res.pdb.part-0000beef", "qrv_res.pdb.part-0000f1f0",
                     std::filesystem::path(out->temporary_path()).filename().string()});
    EXPECT_EQ(entries_of(folder.path()), expected);
    ::close(holder);
    EXPECT_TRUE(close_file(*out));
    EXPECT_TRUE(close_file(*running));
}

}  // namespace
}  // namespace morvick
