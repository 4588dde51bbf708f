// Runs the real morvick-cli program and checks what a user sees: messages, exit status,
// and what is left in the output folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/sample_game/sample_scenario.h"
#include "support/testing/command_output.h"
#include "support/testing/database_records.h"
#include "support/testing/temp_folder.h"

namespace morvick {
namespace {

using RunResult = CommandOutput;  // its output holds stdout and stderr together

RunResult run_cli(const std::string& arguments) {
    return run_command(std::string(MORVICK_BIN_DIR) + "/morvick-cli " + arguments + " 2>&1");
}

TEST(CliRun, MissingGameFolderReportsBothArchivesAndWritesNothing) {
    TempFolder out;
    write_file_bytes(out.file("keep.txt"), {'k'});
    const RunResult run = run_cli("convert --game /nonexistent --out " + out.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output,
              "morvick: sc.mipが開けませんでした\n"
              "  /nonexistent/sc.mip: No such file or directory\n"
              "morvick: res.mipが開けませんでした\n"
              "  /nonexistent/res.mip: No such file or directory\n"
              "morvick: 変換終了しました\n");
    EXPECT_EQ(count_entries(out.path()), 1u);
}

TEST(CliRun, OneArchiveOnlyReportsOnlyThatOne) {
    TempFolder out;
    const RunResult run = run_cli("convert --game /nonexistent --files images --out " + out.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output,
              "morvick: res.mipが開けませんでした\n"
              "  /nonexistent/res.mip: No such file or directory\n"
              "morvick: 変換終了しました\n");
}

// The window's message on its line, then the file and what the system said of it.
TEST(CliRun, EachFailureNamesTheFileAndTheSystemsReason) {
    TempFolder scratch;
    write_file_bytes(scratch.file("plain"), {'x'});
    std::filesystem::create_directory(scratch.file("game"));
    ASSERT_TRUE(write_sample_scenario(scratch.file("game/sc.mip"), 1));
    struct Case {
        std::string arguments;
        std::string output;
    };
    const Case cases[] = {
        {"convert --files scenario --game " + scratch.path(),
         "morvick: sc.mipが開けませんでした\n  " + scratch.file("sc.mip") +
             ": No such file or directory\n"},
        {"convert --files images --game " + scratch.file("plain"),
         "morvick: res.mipが開けませんでした\n  " + scratch.file("plain/res.mip") +
             ": Not a directory\n"},
        {"convert --files scenario --game " + scratch.file("game") + " --out " +
             scratch.file("plain"),
         "morvick: qrv_sc.pdbの作成に失敗しました\n  " + scratch.file("plain/qrv_sc.pdb") +
             ": Not a directory\n"},
    };
    for (const Case& c : cases) {
        const RunResult run = run_cli(c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_EQ(run.output, c.output + "morvick: 変換終了しました\n") << c.arguments;
    }
}

TEST(CliRun, RefusedModesExitWithTwo) {
    TempFolder out;
    for (const char* mode : {"160", "192"}) {
        const RunResult run = run_cli(std::string("convert --game /nonexistent --mode ") + mode +
                                      " --out " + out.path());
        EXPECT_EQ(run.status, 2) << mode;
        EXPECT_EQ(run.output, "morvick: まだ未対応です すまぬ\n") << mode;
    }
    EXPECT_EQ(count_entries(out.path()), 0u);
}

TEST(CliRun, UsageErrorIsOneLineAndTheHelpToTry) {
    const RunResult bad = run_cli("convert --bogus");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.output,
              "morvick-cli: unknown option: --bogus\nTry 'morvick-cli convert --help'.\n");
    const RunResult help = run_cli("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("[--files all|scenario|images]"), std::string::npos);
    EXPECT_NE(run_cli("convert --help").output.find("  --threads N"), std::string::npos);
    // The release's version: the first three numbers of the project's version.
    EXPECT_EQ(run_cli("--version").output, "morvick-cli " MORVICK_RELEASE_VERSION "\n");
    EXPECT_EQ(run_cli("-V").output, "morvick-cli " MORVICK_RELEASE_VERSION "\n");
}

// The whole sample game, made once by the build for every test program that converts it.
class CliSampleGame : public ::testing::Test {
  protected:
    static inline const std::string kGame = MORVICK_TEST_GAME_DIR;
};

TEST_F(CliSampleGame, ConvertsBothArchivesAndExitsWithZero) {
    TempFolder out;
    const RunResult run = run_cli("convert --game " + kGame + " --out " + out.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "morvick: 変換終了しました\n");
    const std::vector<uint8_t> scenario = read_file_bytes(out.file("qrv_sc.pdb"));
    const std::vector<uint8_t> images = read_file_bytes(out.file("qrv_res.pdb"));
    const DatabaseRecords scenario_read = database_records(scenario);
    const DatabaseRecords images_read = database_records(images);
    ASSERT_TRUE(scenario_read.ok);
    ASSERT_TRUE(images_read.ok);
    const auto code = [](const PdbHeader& head) {
        return std::string(head.type.begin(), head.type.end()) +
               std::string(head.creator.begin(), head.creator.end());
    };
    EXPECT_EQ(code(scenario_read.file.header), "aSNXpQRV");
    EXPECT_EQ(code(images_read.file.header), "aC18pQRV");
    EXPECT_EQ(images_read.records.size(), 537u);
    EXPECT_EQ(count_entries(out.path()), 2u);
}

// The output folder is made with the folders it is in, but not for a refused mode.
TEST_F(CliSampleGame, AMissingOutputFolderIsMadeWithItsParents) {
    TempFolder out;
    const std::string folder = out.file("my palm/databases");
    const RunResult refused =
        run_cli("convert --mode 160 --game " + kGame + " --out '" + folder + "'");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(count_entries(out.path()), 0u);
    const RunResult run =
        run_cli("convert --files scenario --game " + kGame + " --out '" + folder + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "morvick: 変換終了しました\n");
    EXPECT_EQ(count_entries(folder), 1u);
    EXPECT_GT(read_file_bytes(folder + "/qrv_sc.pdb").size(), 80u);
}

// Ctrl-C stops the run at the next piece: exit 130, the previous database untouched.
TEST_F(CliSampleGame, InterruptCancelsAndKeepsThePreviousDatabase) {
    TempFolder out;
    const std::vector<uint8_t> previous = {'o', 'l', 'd'};
    write_file_bytes(out.file("qrv_res.pdb"), previous);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string cli = std::string(MORVICK_BIN_DIR) + "/morvick-cli";
        const std::string game = kGame;
        const std::string folder = out.path();
        std::freopen("/dev/null", "w", stderr);
        // Held from before the program starts: on a busy machine the start can take longer
        // than the wait, and a press that comes before the program's first line is still a stop.
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGINT);
        sigprocmask(SIG_BLOCK, &stops, nullptr);
        execl(cli.c_str(), cli.c_str(), "convert", "--game", game.c_str(), "--out", folder.c_str(),
              "--files", "images", "--threads", "1", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Converting the 537 pictures on one thread takes seconds; the press comes early.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(read_file_bytes(out.file("qrv_res.pdb")), previous);
    EXPECT_EQ(count_entries(out.path()), 1u);
}

}  // namespace
}  // namespace morvick
