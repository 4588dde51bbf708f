// What the signals of a terminal, a session or a pipe do to a run of the real morvick-cli: a
// stop at any moment is a stop (exit 130, the old databases kept, nothing left behind), and a
// reader of the messages that has gone away costs the messages, not the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pdb/record_database.h"
#include "support/sample_game/sample_images.h"
#include "support/sample_game/sample_scenario.h"
#include "support/testing/database_records.h"
#include "support/testing/temp_folder.h"

extern char** environ;

namespace morvick {
namespace {

const std::vector<uint8_t> kOld = {'o', 'l', 'd'};

struct Spawn {
    std::vector<std::string> args;
    const sigset_t* start_mask = nullptr;  // the signal mask the program starts with
    bool messages_to_closed_pipe = false;  // stderr is a pipe that no one reads
};

pid_t spawn_cli(const Spawn& how) {
    const std::string cli = std::string(MORVICK_BIN_DIR) + "/morvick-cli";
    std::vector<std::string> args = how.args;
    args.insert(args.begin(), cli);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (how.start_mask) {
        posix_spawnattr_setsigmask(&attributes, how.start_mask);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipe_ends[2] = {-1, -1};
    if (how.messages_to_closed_pipe) {
        if (pipe(pipe_ends) != 0) return -1;
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t child = -1;
    if (posix_spawn(&child, cli.c_str(), &actions, &attributes, argv.data(), environ) != 0)
        child = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (pipe_ends[0] >= 0) {
        close(pipe_ends[0]);  // the only reader goes before the program writes
        close(pipe_ends[1]);
    }
    return child;
}

// The exit status, or 1000 + the signal that ended the child.
int wait_status(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// An image database that holds the records of another `times` over, in the same order.
std::vector<uint8_t> repeated_records(const std::vector<uint8_t>& database, size_t times) {
    const DatabaseRecords source = database_records(database);
    const PdbHeader& head = source.file.header;
    const auto code = [](const std::array<uint8_t, 4>& field) {
        return std::string_view(reinterpret_cast<const char*>(field.data()), field.size());
    };
    RecordDatabase out;
    out.set_identity(field_text(head.name), code(head.type), code(head.creator));
    for (size_t r = 0; r < source.records.size() * times; ++r)
        out.append_record(source.records[r % source.records.size()]);
    return out.file_image();
}

class StopSignals : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        game_ = new TempFolder;
        ASSERT_TRUE(write_sample_scenario(game_->file("sc.mip"), 1));
        const SampleArchive images = make_sample_archive(small_image_options(), 1);
        ASSERT_TRUE(images.ok);
        write_file_bytes(game_->file("res.mip"), images.bytes);
    }
    static void TearDownTestSuite() {
        delete game_;
        game_ = nullptr;
    }
    static std::vector<std::string> convert_into(const TempFolder& out) {
        return {"convert", "--game", game_->path(), "--out", out.path()};
    }
    static TempFolder* game_;
};
TempFolder* StopSignals::game_ = nullptr;

// The signal is sent the moment the program exists, before it has run a line of its own. The
// system can hold a signal for a program from that instant only when it starts with the
// signal blocked, as a parent that forwards signals starts it; from there on the program
// keeps every stop signal blocked and takes it as a stop request. SIGHUP, sent when a
// terminal or session closes, is a stop like SIGTERM.
TEST_F(StopSignals, AStopSentTheMomentTheProgramStartsIsAStop) {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&blocked, signal);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        TempFolder out;
        write_file_bytes(out.file("qrv_sc.pdb"), kOld);
        write_file_bytes(out.file("qrv_res.pdb"), kOld);
        Spawn how;
        how.args = convert_into(out);
        how.start_mask = &blocked;
        const pid_t child = spawn_cli(how);
        ASSERT_GT(child, 0);
        kill(child, signal);
        EXPECT_EQ(wait_status(child), 130) << strsignal(signal);
        EXPECT_EQ(read_file_bytes(out.file("qrv_sc.pdb")), kOld) << strsignal(signal);
        EXPECT_EQ(read_file_bytes(out.file("qrv_res.pdb")), kOld) << strsignal(signal);
        EXPECT_EQ(count_entries(out.path()), 2u) << strsignal(signal);
    }
}

// A stop while preview writes its pictures, on one thread and on several: exit 130, and of
// the files it was writing each is complete or gone, never a temporary one left.
TEST_F(StopSignals, AStoppedPreviewEndsWith130AndLeavesNoTemporaryFile) {
    TempFolder databases;
    Spawn convert;
    convert.args = convert_into(databases);
    convert.args.insert(convert.args.end(), {"--files", "images"});
    ASSERT_EQ(wait_status(spawn_cli(convert)), 0);
    // Many pictures, so that the stop comes while they are being written.
    const std::vector<uint8_t> many =
        repeated_records(read_file_bytes(databases.file("qrv_res.pdb")), 40);
    write_file_bytes(databases.file("qrv_res.pdb"), many);
    const size_t pictures_in_all = database_records(many).records.size();
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const char* threads : {"1", "4"}) {
            TempFolder out;
            Spawn how;
            how.args = {"preview", databases.file("qrv_res.pdb"), out.path(), "--threads", threads};
            const pid_t child = spawn_cli(how);
            ASSERT_GT(child, 0);
            // Once the first picture is in place, others are being written.
            while (count_entries(out.path()) == 0) usleep(1000);
            kill(child, signal);
            EXPECT_EQ(wait_status(child), 130) << strsignal(signal) << ", " << threads;
            size_t pictures = 0;
            for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
                const std::string name = entry.path().filename().string();
                EXPECT_EQ(name.find(".part-"), std::string::npos) << name;
                if (name.find(".part-") == std::string::npos) {
                    ++pictures;
                    const std::vector<uint8_t> png = read_file_bytes(entry.path().string());
                    EXPECT_TRUE(png.size() > 8 && png[1] == 'P') << name;
                }
            }
            EXPECT_LT(pictures, pictures_in_all) << strsignal(signal) << ", " << threads;
        }
    }
}

// No scenario archive: its failure is told before the images are converted, into a pipe
// whose reader has gone. The message is lost; the image database is written all the same
// and the exit status is the run's own.
TEST_F(StopSignals, AClosedPipeForTheMessagesCostsOnlyTheMessages) {
    TempFolder game;
    write_file_bytes(game.file("res.mip"), read_file_bytes(game_->file("res.mip")));
    TempFolder out;
    Spawn how;
    how.args = {"convert", "--game", game.path(), "--out", out.path()};
    how.messages_to_closed_pipe = true;
    const pid_t child = spawn_cli(how);
    ASSERT_GT(child, 0);
    EXPECT_EQ(wait_status(child), 1);
    EXPECT_GT(read_file_bytes(out.file("qrv_res.pdb")).size(), 78u);
}

}  // namespace
}  // namespace morvick
