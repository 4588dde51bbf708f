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

#include "cli/written_databases.h"
#include "support/sample_game/sample_scenario.h"
#include "support/testing/command_output.h"
#include "support/testing/database_records.h"
#include "support/testing/temp_folder.h"

namespace morvick {
namespace {

using RunResult = CommandOutput;  // its output holds stdout and stderr together

// The redirection is read by a shell, so both streams land in one string in the order they were
// written. The arguments go in unquoted: a path with a blank in it would split into two.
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
    };
    for (const Case& c : cases) {
        const RunResult run = run_cli(c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_EQ(run.output, c.output + "morvick: 変換終了しました\n") << c.arguments;
    }
}

// The output folder is made and checked before anything is converted: a file of its name, a
// folder this process may not write into (the superuser included) and one that cannot be made
// each end the run with the folder and the system's reason, and nothing else. The game's
// res.mip is no archive, so that a conversion that started would say so at once.
TEST(CliRun, AnOutputFolderThatCannotBeWrittenEndsTheRunBeforeAnyConversion) {
    TempFolder scratch;
    std::filesystem::create_directory(scratch.file("game"));
    ASSERT_TRUE(write_sample_scenario(scratch.file("game/sc.mip"), 1));
    write_file_bytes(scratch.file("game/res.mip"), bytes_of(4096, 3));
    write_file_bytes(scratch.file("plain"), {'x'});
    // Without write permission a folder is still writable to the superuser; /proc/self is not,
    // to anyone, which is what the system answers.
    std::filesystem::create_directory(scratch.file("read-only"));
    std::filesystem::permissions(scratch.file("read-only"), std::filesystem::perms::owner_read |
                                                                std::filesystem::perms::owner_exec);
    const bool permission_bits_hold = access(scratch.file("read-only").c_str(), W_OK) != 0;
    const std::string read_only = permission_bits_hold ? scratch.file("read-only") : "/proc/self";
    const std::string made = "morvick: the output folder could not be made\n  ";
    const std::string written = "morvick: the output folder could not be written\n  ";
    // What each run prints: the two lines, the system's reason left out where it is the
    // system's own choice.
    struct Case {
        std::string out;
        std::string output;
        bool whole;  // the output is all of it, else its start up to the reason
    };
    const Case cases[] = {
        {scratch.file("plain"), made + scratch.file("plain") + ": Not a directory\n", true},
        {scratch.file("plain/sub"), made + scratch.file("plain/sub") + ": Not a directory\n", true},
        {read_only, written + read_only + ": ", false},
        {"/proc/x", made + "/proc/x: No such file or directory\n", true},
    };
    for (const Case& c : cases) {
        for (const char* quiet : {"", " --quiet"}) {
            const RunResult run =
                run_cli("convert --game " + scratch.file("game") + " --out " + c.out + quiet);
            EXPECT_EQ(run.status, 1) << c.out << quiet;
            if (c.whole) {
                EXPECT_EQ(run.output, c.output) << c.out << quiet;
                continue;
            }
            EXPECT_EQ(run.output.rfind(c.output, 0), 0u) << run.output;
            EXPECT_GT(run.output.size(), c.output.size() + 1) << run.output;
            EXPECT_EQ(run.output.find('\n', c.output.size()), run.output.size() - 1) << run.output;
        }
    }
    EXPECT_FALSE(std::filesystem::exists("/proc/x"));
    EXPECT_EQ(count_entries(scratch.file("read-only")), 0u);
    std::filesystem::permissions(scratch.file("read-only"), std::filesystem::perms::owner_all);
}

// A game folder that is not there leaves no output folder behind.
TEST(CliRun, AMissingGameMakesNoOutputFolder) {
    TempFolder scratch;
    const RunResult run =
        run_cli("convert --game /nonexistent --out " + scratch.file("new/palm") + " -q");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output,
              "morvick: sc.mipが開けませんでした\n"
              "  /nonexistent/sc.mip: No such file or directory\n"
              "morvick: res.mipが開けませんでした\n"
              "  /nonexistent/res.mip: No such file or directory\n");
    EXPECT_EQ(count_entries(scratch.path()), 0u);
}

TEST(CliRun, RefusedModesExitWithTwo) {
    TempFolder out;
    // Both values are modes the command line accepts. The game folder does not exist, yet no
    // archive message appears, so the refusal comes before the archives are opened.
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

// The sample game's program shows its usage when asked, on standard output, and exits with 0;
// a usage error shows it on standard error and exits with 2.
TEST(CliRun, TheSampleGameProgramShowsItsUsage) {
    const std::string program = std::string(MORVICK_BIN_DIR) + "/morvick-sample-game";
    const std::string usage = "usage: morvick-sample-game DIR [--seed N]\n";
    // The help starts with the usage on standard output; a usage error shows it on the error
    // stream, then says what is wrong.
    struct Case {
        std::string arguments;
        int status;
        std::string then;  // a line the output holds after the usage
    };
    const Case cases[] = {
        {"--help 2>/dev/null", 0, "Options:"},
        {"-h 2>/dev/null", 0, "Options:"},
        {"/nonexistent/game --help 2>/dev/null", 0, "Options:"},
        {"2>&1 >/dev/null", 2, "morvick-sample-game: "},
        {"/nonexistent/game --bogus 2>&1 >/dev/null", 2, "--bogus"},
    };
    for (const Case& c : cases) {
        const CommandOutput run = run_command(program + " " + c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_EQ(run.output.substr(0, usage.size()), usage) << c.arguments;
        EXPECT_NE(run.output.find(c.then, usage.size()), std::string::npos)
            << c.arguments << ": " << run.output;
    }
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
    const std::vector<uint8_t> scenario = read_file_bytes(out.file("qrv_sc.pdb"));
    const std::vector<uint8_t> images = read_file_bytes(out.file("qrv_res.pdb"));
    const DatabaseRecords scenario_read = database_records(scenario);
    const DatabaseRecords images_read = database_records(images);
    // After the completion message, what was written and how big it is.
    EXPECT_EQ(run.output, "morvick: 変換終了しました\n  " + out.file("qrv_sc.pdb") + ": " +
                              grouped_count(scenario.size()) + " bytes\n  " +
                              out.file("qrv_res.pdb") + ": " + grouped_count(images.size()) +
                              " bytes\n");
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
    EXPECT_EQ(run.output.rfind("morvick: 変換終了しました\n  " + folder + "/qrv_sc.pdb: ", 0), 0u)
        << run.output;
    EXPECT_EQ(count_entries(folder), 1u);
    EXPECT_GT(read_file_bytes(folder + "/qrv_sc.pdb").size(), 80u);
}

// A quiet run prints nothing when all goes well, and still every failure.
TEST_F(CliSampleGame, AQuietRunPrintsOnlyFailures) {
    TempFolder out;
    const RunResult quiet =
        run_cli("convert -q --files scenario --game " + kGame + " --out " + out.path());
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.output, "");
    EXPECT_GT(read_file_bytes(out.file("qrv_sc.pdb")).size(), 80u);
    const RunResult failed =
        run_cli("convert --quiet --files images --game " + out.path() + " --out " + out.path());
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.output, "morvick: res.mipが開けませんでした\n  " + out.file("res.mip") +
                                 ": No such file or directory\n");
    const RunResult refused = run_cli("convert -q --mode 192 --game " + kGame);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.output, "morvick: まだ未対応です すまぬ\n");
}

// Archives named in another case, as a copy from a CD may leave them, are found; two names
// that both match are told, not guessed between.
TEST_F(CliSampleGame, ArchiveNamesAreFoundInAnyCase) {
    TempFolder game;
    std::filesystem::copy_file(kGame + "/sc.mip", game.file("SC.MIP"));
    std::filesystem::copy_file(kGame + "/res.mip", game.file("Res.Mip"));
    TempFolder out;
    const RunResult run =
        run_cli("convert -q --mode 0 --game " + game.path() + " --out " + out.path());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(count_entries(out.path()), 2u);
    write_file_bytes(game.file("res.MIP"), {'x'});
    const RunResult twice =
        run_cli("convert -q --files images --game " + game.path() + " --out " + out.path());
    EXPECT_EQ(twice.status, 1);
    EXPECT_EQ(twice.output, "morvick: res.mipが開けませんでした\n  " + game.file("res.mip") +
                                ": no such file, and several names match it ignoring case: "
                                "Res.Mip, res.MIP\n");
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
        if (std::freopen("/dev/null", "w", stderr) == nullptr) _exit(127);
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
    // The press comes once the image database's temporary file is begun beside the old one,
    // while the 537 pictures are being converted on one thread (the better part of a second
    // even on a fast machine).
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (count_entries(out.path()) < 2 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
