// Runs the real morvick-cli program and checks what a user sees: messages, exit status,
// and what is left in the output folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/job/temp_folder.h"

namespace morvick {
namespace {

struct RunResult {
    int status = -1;
    std::string output;  // stdout and stderr together
};

RunResult run_cli(const std::string& arguments) {
    const std::string command = std::string(MORVICK_BIN_DIR) + "/morvick-cli " + arguments + " 2>&1";
    RunResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(CliRun, MissingGameFolderReportsBothArchivesAndWritesNothing) {
    TempFolder out;
    write_file_bytes(out.file("keep.txt"), {'k'});
    const RunResult run = run_cli("convert --game /nonexistent --out " + out.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output,
              "morvick: sc.mipが開けませんでした\n"
              "morvick: res.mipが開けませんでした\n"
              "morvick: 変換終了しました\n");
    EXPECT_EQ(count_entries(out.path()), 1u);
}

TEST(CliRun, OneArchiveOnlyReportsOnlyThatOne) {
    TempFolder out;
    const RunResult run = run_cli("convert --game /nonexistent --files images --out " + out.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "morvick: res.mipが開けませんでした\nmorvick: 変換終了しました\n");
}

TEST(CliRun, RefusedModesExitWithTwo) {
    TempFolder out;
    for (const char* mode : {"160", "192"}) {
        const RunResult run =
            run_cli(std::string("convert --game /nonexistent --mode ") + mode + " --out " + out.path());
        EXPECT_EQ(run.status, 2) << mode;
        EXPECT_EQ(run.output, "morvick: まだ未対応です すまぬ\n") << mode;
    }
    EXPECT_EQ(count_entries(out.path()), 0u);
}

TEST(CliRun, UsageErrorExitsWithTwoAndHelpWithZero) {
    const RunResult bad = run_cli("convert --mode 17");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.output.find("usage: morvick-cli convert"), std::string::npos);
    const RunResult help = run_cli("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--files all|scenario|images"), std::string::npos);
    EXPECT_EQ(run_cli("--version").output, "morvick-cli 0.97.1224.0\n");
}

}  // namespace
}  // namespace morvick
