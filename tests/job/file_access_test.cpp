/*
 * Tests the file operations on real files in a temporary folder: reads at an offset, lookup of
 * names in another case, folder checks, and output that replaces its target only when close_file
 * succeeds. The write tests share one pattern, comparing the target's content and counting the
 * folder's entries, so that a temporary file left behind is noticed too. Settings that belong to a
 * whole process, the umask and the file-size limit, are changed in a forked child, which reports
 * through its exit status.
 */
#include "platform/file_access.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/testing/temp_folder.h"

namespace morvick {
namespace {

TEST(FileAccess, ReadsRangesAndShortCountAtTheEnd) {
    TempFolder folder;
    const std::vector<uint8_t> content = bytes_of(1000, 3);
    write_file_bytes(folder.file("a.mip"), content);
    std::optional<InputFile> file = open_for_read(folder.file("a.mip"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file_size(*file), 1000u);
    // The filler 0xEE shows how far a read wrote: after 200 bytes, buffer[200] must be untouched.
    std::vector<uint8_t> buffer(300, 0xEE);
    EXPECT_EQ(read_at(*file, 100, 200, buffer.data()), 200u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 200, content.begin() + 100));
    EXPECT_EQ(buffer[200], 0xEE);
    // Only 100 of the 300 bytes exist from offset 900 on, so the count is short. A read that
    // starts past the end gives 0.
    EXPECT_EQ(read_at(*file, 900, 300, buffer.data()), 100u);
    EXPECT_EQ(read_at(*file, 5000, 10, buffer.data()), 0u);
}

TEST(FileAccess, MissingFilesAndFoldersDoNotOpen) {
    TempFolder folder;
    EXPECT_FALSE(open_for_read(folder.file("missing.mip")));
    // On POSIX systems a plain open for reading succeeds on a folder, so this refusal needs a
    // check of its own.
    EXPECT_FALSE(open_for_read(folder.path()));
}

TEST(FileAccess, CreatingOverAnExistingFileReplacesItCompletely) {
    TempFolder folder;
    const std::string target = folder.file("qrv_sc.pdb");
    // The old content is far longer than the new, so any of it surviving behind the ten fresh
    // bytes would show in the comparison.
    write_file_bytes(target, bytes_of(5000, 1));
    std::optional<OutputFile> out = create_for_write(target);
    ASSERT_TRUE(out);
    const std::vector<uint8_t> fresh = bytes_of(10, 9);
    write_bytes(*out, fresh);
    // Until it is closed, the old file stands.
    EXPECT_EQ(read_file_bytes(target).size(), 5000u);
    ASSERT_TRUE(close_file(*out));
    EXPECT_EQ(read_file_bytes(target), fresh);
    EXPECT_EQ(count_entries(folder.path()), 1u);
}

// A replaced database keeps the old one's permissions; a new one has what the umask gives.
// In a child, since the umask belongs to the whole process.
TEST(FileAccess, AReplacedFileKeepsItsModeAndANewOneFollowsTheUmask) {
    TempFolder folder;
    const std::string old_file = folder.file("qrv_sc.pdb");
    const std::string new_file = folder.file("qrv_res.pdb");
    write_file_bytes(old_file, bytes_of(10, 1));
    ASSERT_EQ(chmod(old_file.c_str(), 0600), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With this umask a new file gets 0666 without 027, which is 0640. The old file's 0600
        // differs from that, so the two rules can be told apart.
        umask(027);
        for (const std::string& path : {old_file, new_file}) {
            std::optional<OutputFile> out = create_for_write(path);
            // The exit statuses tell the parent which step failed. _exit runs no destructors or
            // exit handlers, so the child's copy of the folder object does nothing to the files
            // that the parent examines.
            if (!out) _exit(3);
            write_bytes(*out, bytes_of(20, 2));
            if (!close_file(*out)) _exit(4);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    struct stat replaced;
    struct stat made;
    ASSERT_EQ(stat(old_file.c_str(), &replaced), 0);
    ASSERT_EQ(stat(new_file.c_str(), &made), 0);
    // The mask drops the file type bits, which st_mode holds together with the permissions.
    EXPECT_EQ(replaced.st_mode & 07777, 0600u);
    EXPECT_EQ(made.st_mode & 07777, 0640u);
    EXPECT_EQ(read_file_bytes(old_file), bytes_of(20, 2));
}

TEST(FileAccess, OutputThatIsNeverClosedLeavesNothingBehind) {
    TempFolder folder;
    const std::string target = folder.file("qrv_res.pdb");
    write_file_bytes(target, bytes_of(64, 2));
    {
        // The inner scope ends without close_file, so the destructor of the output has to discard
        // the temporary file before the checks below.
        std::optional<OutputFile> out = create_for_write(target);
        ASSERT_TRUE(out);
        write_bytes(*out, bytes_of(100, 5));
    }
    EXPECT_EQ(read_file_bytes(target), bytes_of(64, 2));
    EXPECT_EQ(count_entries(folder.path()), 1u);
}

TEST(FileAccess, OutputInMissingFolderCannotBeCreated) {
    TempFolder folder;
    // Missing folders on the way to the target are not created; the call simply gives no file.
    EXPECT_FALSE(create_for_write(folder.file("no/such/qrv_sc.pdb")));
}

// A file-size limit makes the write fail part-way, as a full disk would.
TEST(FileAccess, WriteFailingPartWayKeepsThePreviousFile) {
    TempFolder folder;
    const std::string target = folder.file("qrv_res.pdb");
    const std::vector<uint8_t> previous = bytes_of(3000, 4);
    write_file_bytes(target, previous);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The default action of SIGXFSZ ends the process. With the signal ignored, a write beyond
        // the limit returns an error that the code under test can handle.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::optional<OutputFile> out = create_for_write(target);
        if (!out) _exit(3);
        // 100000 bytes against a limit of 4096, so the data cannot be stored in full. The failure
        // is looked for at close_file, not here.
        write_bytes(*out, bytes_of(100000, 6));
        // The status is turned round: 0 means that close_file reported the failure. _exit skips
        // the destructor of the output, so the single entry counted by the parent shows that the
        // failed close removed the temporary file itself.
        _exit(close_file(*out) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "close_file must report the failed write";
    EXPECT_EQ(read_file_bytes(target), previous);
    EXPECT_EQ(count_entries(folder.path()), 1u);
}

// A name missing in its own case is found in another, when only one entry has it; the exact
// name wins over the others, and two others are told apart from none.
TEST(FileAccess, AnArchiveIsFoundInAnotherCaseOfItsName) {
    TempFolder folder;
    const std::string game = folder.path() + "/";
    // These five names are separate files only on a file system that distinguishes case, which the
    // test needs.
    write_file_bytes(folder.file("SC.MIP"), bytes_of(10, 1));
    write_file_bytes(folder.file("res.mip"), bytes_of(20, 2));
    write_file_bytes(folder.file("RES.MIP"), bytes_of(30, 3));
    write_file_bytes(folder.file("Two.Mip"), bytes_of(40, 4));
    write_file_bytes(folder.file("two.MIP"), bytes_of(50, 5));
    struct Case {
        std::string name;
        std::optional<uint64_t> size;  // nothing: not opened
        std::string reason;
    };
    const Case cases[] = {
        {"sc.mip", 10, ""},
        {"Sc.Mip", 10, ""},
        {"res.mip", 20, ""},
        {"RES.MIP", 30, ""},
        {"two.mip", std::nullopt,
         "no such file, and several names match it ignoring case: Two.Mip, two.MIP"},
        {"sc.mi", std::nullopt, "No such file or directory"},
    };
    for (const Case& c : cases) {
        FileProblem problem;
        // A successful open leaves the problem empty, even if the name was found in another case.
        // On failure its path is the name as asked for, not one of the near matches.
        const std::optional<InputFile> file = open_in_folder(game, c.name, &problem);
        ASSERT_EQ(file.has_value(), c.size.has_value()) << c.name;
        if (file) {
            EXPECT_EQ(file_size(*file), *c.size) << c.name;
        }
        EXPECT_EQ(problem.path, file ? "" : game + c.name) << c.name;
        EXPECT_EQ(problem.reason, c.reason) << c.name;
    }
    FileProblem missing;
    EXPECT_FALSE(open_in_folder(folder.file("none/"), "sc.mip", &missing));
    EXPECT_EQ(missing.text(), folder.file("none/sc.mip") + ": No such file or directory");
}

// What the system answers about writing into a folder: a plain folder may be written, a file
// is no folder, and /proc/self refuses even the superuser.
TEST(FileAccess, WhetherAFolderMayBeWrittenIsWhatTheSystemSays) {
    TempFolder folder;
    write_file_bytes(folder.file("plain"), {'x'});
    EXPECT_TRUE(is_folder(folder.path()));
    EXPECT_TRUE(is_folder(folder.path() + "/"));
    EXPECT_FALSE(is_folder(folder.file("plain")));
    EXPECT_FALSE(is_folder(folder.file("missing")));
    EXPECT_TRUE(may_write_into(folder.path()));
    FileProblem problem;
    EXPECT_FALSE(may_write_into("/proc/self", &problem));
    EXPECT_EQ(problem.path, "/proc/self");
    EXPECT_FALSE(problem.reason.empty());
    // A plain file stands where the folder should be, so make_folders must fail and not take the
    // existing entry for a folder.
    EXPECT_FALSE(make_folders(folder.file("plain"), &problem));
    EXPECT_EQ(problem.text(), folder.file("plain") + ": Not a directory");
}

TEST(FileAccess, OutputPathUsesThePlatformSeparator) {
    EXPECT_EQ(output_path("out", "qrv_sc.pdb"), std::string("out") + kPathSeparator + "qrv_sc.pdb");
    // A folder that ends with a separator gives a doubled one, which file systems accept.
    EXPECT_EQ(output_path("/tmp/", "x"), "/tmp//x");
}

}  // namespace
}  // namespace morvick
