// morvick-cli.exe with its output held open by another program without sharing, as a
// handheld's sync tool or an editor may hold it: the create-failure message, exit status 1,
// and the old database as it was.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/wide_text_win32.h"
#include "support/sample_game/sample_scenario.h"
#include "support/testing/command_output.h"
#include "support/testing/temp_folder.h"

namespace morvick {
namespace {

using RunResult = CommandOutput;  // its output holds stdout and stderr together

RunResult run_cli(const std::string& arguments) {
    return run_command("\"\"" + std::string(MORVICK_BIN_DIR) + "/morvick-cli.exe\" " + arguments +
                       " 2>&1\"");
}

TEST(CliWin32, OutputHeldOpenWithoutSharingGivesTheCreateFailureAndKeepsTheOldFile) {
    TempFolder game;
    TempFolder out;
    ASSERT_TRUE(write_sample_scenario(game.file("sc.mip"), 1));
    const std::string target = out.file("qrv_sc.pdb");
    const std::vector<uint8_t> previous(500, 0x5A);
    write_file_bytes(target, previous);
    const HANDLE holder = CreateFileW(wide_from_utf8(target).c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    const RunResult run = run_cli("convert --game \"" + game.path() + "\" --out \"" + out.path() +
                                  "\" --files scenario --mode 16");
    CloseHandle(holder);

    EXPECT_EQ(run.status, 1);
    // The window's message, then the output and the system's reason on the line below it.
    const std::string head =
        "morvick: qrv_sc.pdbの作成に失敗しました\n  " + out.path() + "\\qrv_sc.pdb: ";
    const std::string tail = "\nmorvick: 変換終了しました\n";
    ASSERT_GT(run.output.size(), head.size() + tail.size()) << run.output;
    EXPECT_EQ(run.output.substr(0, head.size()), head) << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - tail.size()), tail) << run.output;
    const std::string reason =
        run.output.substr(head.size(), run.output.size() - head.size() - tail.size());
    EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
    EXPECT_EQ(read_file_bytes(target), previous);
    EXPECT_EQ(count_entries(out.path()), 1u);
}

}  // namespace
}  // namespace morvick
