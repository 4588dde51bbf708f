// What a user can rely on when the output side fails or the run is killed: the databases
// that were there stay byte for byte, a database is either the complete new one or the old
// one, and no temporary file outlives the next run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/testing/temp_folder.h"

namespace morvick {
namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kOldScenario = {'o', 'l', 'd', ' ', 's', 'c'};
const Bytes kOldImages = {'o', 'l', 'd', ' ', 'r', 'e', 's'};

// Starts morvick-cli convert with its output discarded; returns the child's pid.
pid_t start_cli(const std::string& game, const std::string& out,
                const std::vector<std::string>& extra = {}) {
    const std::string cli = std::string(MORVICK_BIN_DIR) + "/morvick-cli";
    std::vector<std::string> args = {cli, "convert", "--game", game, "--out", out};
    args.insert(args.end(), extra.begin(), extra.end());
    const pid_t child = fork();
    if (child != 0) return child;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (std::freopen("/dev/null", "w", stderr) == nullptr) _exit(127);
    // A stop sent while the child is still becoming the program is held for it: on a busy
    // machine that takes long enough for the early moments to land there.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    execv(cli.c_str(), argv.data());
    _exit(127);
}

// The exit status of the child, or -1 when a signal ended it.
int wait_exit(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_cli(const std::string& game, const std::string& out,
            const std::vector<std::string>& extra = {}) {
    return wait_exit(start_cli(game, out, extra));
}

// Names in the folder that are neither of the two databases.
std::vector<std::string> strays(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "qrv_sc.pdb" && name != "qrv_res.pdb") found.push_back(name);
    }
    return found;
}

// A tmpfs of the given size mounted over a fresh folder, read-only when asked; only as root.
class SmallFileSystem {
  public:
    SmallFileSystem(const char* size, bool read_only) {
        if (geteuid() != 0) return;
        const std::string options = std::string("size=") + size;
        if (mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, options.c_str()) != 0) return;
        mounted_ = true;
        write_file_bytes(folder_.file("qrv_sc.pdb"), kOldScenario);
        write_file_bytes(folder_.file("qrv_res.pdb"), kOldImages);
        if (read_only) {
            ok_ = mount(nullptr, folder_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
                        nullptr) == 0;
        } else {
            ok_ = true;
        }
    }
    ~SmallFileSystem() {
        if (mounted_) umount(folder_.path().c_str());
    }
    bool ok() const { return ok_; }
    std::string path() const { return folder_.path(); }
    std::string file(const char* name) const { return folder_.file(name); }

  private:
    TempFolder folder_;
    bool mounted_ = false;
    bool ok_ = false;
};

// The sample game, made once by the build for every test program that converts it.
const std::string kGame = MORVICK_TEST_GAME_DIR;

// The databases a clean run writes, to tell a complete new file from a torn one; made by the
// first test of a program that needs them.
struct CleanRun {
    Bytes scenario;
    Bytes images;
};

const CleanRun& clean_run() {
    static const CleanRun run = [] {
        TempFolder clean;
        CleanRun made;
        EXPECT_EQ(run_cli(kGame, clean.path()), 0) << "the clean run failed";
        made.scenario = read_file_bytes(clean.file("qrv_sc.pdb"));
        made.images = read_file_bytes(clean.file("qrv_res.pdb"));
        return made;
    }();
    return run;
}

class FaultSuite : public ::testing::Test {
  protected:
    static void seed_old(const TempFolder& out) {
        write_file_bytes(out.file("qrv_sc.pdb"), kOldScenario);
        write_file_bytes(out.file("qrv_res.pdb"), kOldImages);
    }
    // Each database is the old one or the complete new one, never anything between.
    static void expect_old_or_new(const TempFolder& out, const std::string& when) {
        const Bytes scenario = read_file_bytes(out.file("qrv_sc.pdb"));
        const Bytes images = read_file_bytes(out.file("qrv_res.pdb"));
        EXPECT_TRUE(scenario == kOldScenario || scenario == clean_run().scenario) << when;
        EXPECT_TRUE(images == kOldImages || images == clean_run().images) << when;
    }
};

// A missing output folder is made; one that cannot be, because a file has its name, fails.
TEST_F(FaultSuite, OutputFolderThatCannotBeMadeWritesNothingAndFails) {
    TempFolder parent;
    write_file_bytes(parent.file("a file"), {'x'});
    const std::string out = parent.file("a file/not made");
    EXPECT_EQ(run_cli(kGame, out), 1);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(count_entries(parent.path()), 1u);
}

TEST_F(FaultSuite, ReadOnlyOrFullOutputKeepsTheOldDatabases) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    struct Case {
        const char* what;
        const char* size;
        bool read_only;
    };
    // 64 KiB holds the old files but neither new database (the images need about 1.4 MB).
    const Case cases[] = {{"read-only", "1m", true}, {"full", "64k", false}};
    for (const Case& c : cases) {
        SmallFileSystem out(c.size, c.read_only);
        if (!out.ok()) GTEST_SKIP() << "no tmpfs mount here";
        EXPECT_EQ(run_cli(kGame, out.path()), 1) << c.what;
        EXPECT_EQ(read_file_bytes(out.file("qrv_sc.pdb")), kOldScenario) << c.what;
        EXPECT_EQ(read_file_bytes(out.file("qrv_res.pdb")), kOldImages) << c.what;
        EXPECT_EQ(strays(out.path()), std::vector<std::string>{}) << c.what;
    }
}

// A reader that holds the old database open keeps reading the old bytes; the name now
// gives the new file.
TEST_F(FaultSuite, AnOpenReaderKeepsTheOldFileAndTheNameGetsTheNewOne) {
    TempFolder out;
    seed_old(out);
    FILE* held = std::fopen(out.file("qrv_res.pdb").c_str(), "rb");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(run_cli(kGame, out.path()), 0);
    Bytes seen(kOldImages.size() + 1);
    seen.resize(std::fread(seen.data(), 1, seen.size(), held));
    std::fclose(held);
    EXPECT_EQ(seen, kOldImages);
    EXPECT_EQ(read_file_bytes(out.file("qrv_res.pdb")), clean_run().images);
}

// SIGKILL at many moments of a run: every database is old or complete, and the next run
// leaves no temporary file behind.
TEST_F(FaultSuite, KillAtAnyMomentLeavesOldOrCompleteFiles) {
    TempFolder out;
    for (int delay_ms : {5, 20, 60, 150, 300, 600, 1000}) {
        seed_old(out);
        const pid_t child = start_cli(kGame, out.path(), {"--threads", "2"});
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        kill(child, SIGKILL);
        wait_exit(child);
        expect_old_or_new(out, "killed after " + std::to_string(delay_ms) + " ms");
    }
    EXPECT_EQ(run_cli(kGame, out.path(), {"--files", "images"}), 0);
    EXPECT_EQ(run_cli(kGame, out.path(), {"--files", "scenario"}), 0);
    EXPECT_EQ(strays(out.path()), std::vector<std::string>{});
    EXPECT_EQ(read_file_bytes(out.file("qrv_res.pdb")), clean_run().images);
}

// SIGKILL while the new image database is being written beside the old one: the old one
// stays, and the next run removes the temporary file that nobody holds any more.
TEST_F(FaultSuite, KillDuringTheWriteLeavesTheOldFileAndTheNextRunTidiesUp) {
    TempFolder out;
    seed_old(out);
    const pid_t child = start_cli(kGame, out.path(), {"--files", "images"});
    ASSERT_GT(child, 0);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool caught = false;
    while (!caught && std::chrono::steady_clock::now() < give_up) {
        for (const std::string& name : strays(out.path())) {
            if (name.rfind("qrv_res.pdb.part", 0) == 0) caught = true;
        }
        if (!caught && waitpid(child, nullptr, WNOHANG) == child) break;
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    if (!caught) GTEST_SKIP() << "the write was over before it could be caught";
    EXPECT_EQ(read_file_bytes(out.file("qrv_res.pdb")), kOldImages);
    EXPECT_EQ(run_cli(kGame, out.path()), 0);
    EXPECT_EQ(strays(out.path()), std::vector<std::string>{});
    EXPECT_EQ(read_file_bytes(out.file("qrv_res.pdb")), clean_run().images);
}

// SIGINT at many moments: the exit status says what was written.
TEST_F(FaultSuite, InterruptAtAnyMomentIsToldByTheExitStatus) {
    for (int delay_ms : {0, 2, 10, 50, 200, 500}) {
        TempFolder out;
        seed_old(out);
        const pid_t child = start_cli(kGame, out.path(), {"--threads", "2"});
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        kill(child, SIGINT);
        const int status = wait_exit(child);
        const std::string when = "interrupted after " + std::to_string(delay_ms) + " ms";
        const bool images_written = read_file_bytes(out.file("qrv_res.pdb")) == clean_run().images;
        if (status == 0) {
            EXPECT_TRUE(images_written) << when;
            EXPECT_EQ(read_file_bytes(out.file("qrv_sc.pdb")), clean_run().scenario) << when;
        } else if (status == -1) {
            // The signal came before the program took it over: it ended untouched.
            EXPECT_EQ(read_file_bytes(out.file("qrv_sc.pdb")), kOldScenario) << when;
            EXPECT_EQ(read_file_bytes(out.file("qrv_res.pdb")), kOldImages) << when;
        } else {
            EXPECT_EQ(status, 130) << when;
            EXPECT_FALSE(images_written) << when;
        }
        expect_old_or_new(out, when);
        EXPECT_EQ(strays(out.path()), std::vector<std::string>{}) << when;
    }
}

}  // namespace
}  // namespace morvick
