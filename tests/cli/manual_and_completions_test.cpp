// The manual pages and completions that the build makes from the option tables: the pages
// render without a warning, and bash completes the commands, the options and their values.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/testing/command_output.h"
#include "support/testing/temp_folder.h"

namespace morvick {
namespace {

const std::string kShare = MORVICK_SHARE_DIR;

bool have(const std::string& program) {
    return run_command("command -v " + program + " >/dev/null 2>&1").status == 0;
}

TEST(Manual, EveryPageRendersWithoutWarnings) {
    if (!have("man")) GTEST_SKIP() << "man is not installed";
    struct Case {
        std::string page;
        std::string expected;
    };
    const Case cases[] = {
        {"morvick-cli.1", "morvick-cli preview qrv_res.pdb DIR [--alpha auto|on|off]"},
        {"morvick-cli.1", "/usr/share/doc/morvick-cli/docs/inspect.schema.json"},
        {"morvick.1", "morvick [--help] [--version]"},
        {"morvick.1", "no display could be opened"},
        {"morvick-cli.1", "-q, --quiet"},
        {"morvick.1", "/usr/share/doc/morvick/README.md"},
        {"morvick-sample-game.1", "morvick-sample-game DIR [--seed N]"},
    };
    for (const Case& c : cases) {
        const std::string path = kShare + "/man/man1/" + c.page;
        // mandoc's checks, to its style level: a dated title line, input lines within 80
        // bytes, the sections where they belong.
        if (have("mandoc")) {
            const CommandOutput lint = run_command("mandoc -Tlint -W all '" + path + "' 2>&1");
            EXPECT_EQ(lint.status, 0) << c.page;
            EXPECT_EQ(lint.output, "") << c.page;
        }
        const CommandOutput warnings =
            run_command("MANWIDTH=80 man --warnings -l '" + path + "' 2>&1 >/dev/null");
        EXPECT_EQ(warnings.status, 0) << c.page;
        EXPECT_EQ(warnings.output, "") << c.page;
        const CommandOutput shown = run_command("MANWIDTH=80 man -l '" + path + "' 2>/dev/null");
        EXPECT_NE(shown.output.find(c.expected), std::string::npos) << shown.output;
    }
}

// What bash offers for the words typed so far (the last one being completed), in a folder that
// holds the folder "pictures" and the file "qrv_res.pdb". With options, the line after the
// offers lists the options that the completion asked of bash.
std::string bash_offers(const std::string& words, bool options = false) {
    TempFolder scratch;
    std::filesystem::create_directory(scratch.file("pictures"));
    write_file_bytes(scratch.file("qrv_res.pdb"), {1});
    const std::string script = "cd '" + scratch.path() +
                               "' || exit 9\n"
                               "compopt() { asked+=\"$* \"; }\n"
                               "source '" +
                               kShare +
                               "/bash-completion/completions/morvick-cli' || exit 9\n"
                               "COMP_WORDS=(morvick-cli " +
                               words +
                               ")\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                               "_morvick_cli\necho \"${COMPREPLY[*]}\"\n" +
                               (options ? "echo \"$asked\"\n" : "");
    write_file_bytes(scratch.file("complete.sh"),
                     std::vector<uint8_t>(script.begin(), script.end()));
    const CommandOutput run = run_command("bash '" + scratch.file("complete.sh") + "'");
    EXPECT_EQ(run.status, 0) << words;
    return run.output;
}

TEST(Completion, BashCompletesCommandsOptionsAndValues) {
    const std::pair<std::string, std::string> cases[] = {
        {"con", "convert\n"},
        {"''", "--help -h --version -V convert inspect preview disasm help version\n"},
        {"help d", "disasm\n"},
        {"convert --th", "--threads\n"},
        {"convert --mode 1", "16 128 144 160 192\n"},
        {"convert --mode = ''", "0 16 32 128 144 160 192\n"},
        {"convert --mode = 14", "144\n"},
        {"convert --files s", "scenario\n"},
        {"inspect --", "--json --help\n"},
        {"preview a.pdb out --alpha o", "on off\n"},
        // The folder of preview is a folder, after its options and their values too.
        {"preview qrv_res.pdb ''", "pictures\n"},
        {"preview --alpha on qrv_res.pdb ''", "pictures\n"},
        {"preview --alpha=on qrv_res.pdb p", "pictures\n"},
        {"preview --threads 2 ''", "\n"},
    };
    for (const auto& [words, offered] : cases) {
        EXPECT_EQ(bash_offers(words), offered) << words;
    }
}

// bash keeps the values in the table's order, not its own sorted one.
TEST(Completion, BashOffersValuesInTheTablesOrder) {
    EXPECT_EQ(bash_offers("convert --mode ''", true), "0 16 32 128 144 160 192\n-o nosort \n");
    EXPECT_EQ(bash_offers("preview qrv_res.pdb ''", true), "pictures\n-o filenames \n");
}

// What fish offers for the command line typed so far: the candidates, without their help.
std::string fish_offers(const std::string& typed) {
    const CommandOutput run = run_command(
        "fish -c \"source '" + kShare + "/fish/vendor_completions.d/morvick-cli.fish'; " +
        "complete -C 'morvick-cli " + typed + "'\" | cut -f1 | tr '\\n' ' '");
    EXPECT_EQ(run.status, 0) << typed;
    return run.output;
}

TEST(Completion, FishCompletesCommandsOptionsAndValues) {
    if (!have("fish")) GTEST_SKIP() << "fish is not installed";
    const std::pair<std::string, std::string> cases[] = {
        {"", "convert disasm help inspect preview version "},
        {"con", "convert "},
        {"help d", "disasm "},
        {"convert --th", "--threads "},
        {"convert --mode ", "0 16 32 128 144 160 192 "},
        {"convert --files s", "scenario "},
        {"inspect --j", "--json "},
        {"preview a.pdb out --alpha o", "on off "},
    };
    for (const auto& [typed, offered] : cases) {
        EXPECT_EQ(fish_offers(typed), offered) << typed;
    }
}

// fish describes each screen format by the window's text for it, the refused ones marked,
// in the table's order; the folder of preview offers folders alone.
TEST(Completion, FishDescribesTheScreenFormats) {
    if (!have("fish")) GTEST_SKIP() << "fish is not installed";
    TempFolder scratch;
    std::filesystem::create_directory(scratch.file("pictures"));
    write_file_bytes(scratch.file("qrv_res.pdb"), {1});
    auto offers = [&](const std::string& typed) {
        return run_command(
                   "cd '" + scratch.path() + "' && fish -c \"source '" + kShare +
                   "/fish/vendor_completions.d/morvick-cli.fish'; complete -C 'morvick-cli " +
                   typed + "'\"")
            .output;
    };
    const std::string modes = offers("convert --mode ");
    EXPECT_EQ(modes.find("0\t160x160 , 4bpp(monochrome)\n16\t160x160 , 8bpp(color)\n"), 0u)
        << modes;
    EXPECT_NE(modes.find("\n160\t320x320 , 16bpp(color) (not supported yet)\n192\t"),
              std::string::npos)
        << modes;
    EXPECT_EQ(offers("preview qrv_res.pdb "), "pictures/\tDirectory\n");
    EXPECT_EQ(offers("preview --alpha on qrv_res.pdb "), "pictures/\tDirectory\n");
    EXPECT_NE(offers("preview ").find("qrv_res.pdb"), std::string::npos);
}

// What zsh offers for the command line typed so far, each candidate once, in sorted order (or
// in the order the completion gave them): an interactive zsh in a pseudo-terminal completes it
// with the installed script.
std::string zsh_offers(const std::string& typed, bool sorted = true) {
    TempFolder scratch;
    const std::string out = scratch.file("offers");
    const CommandOutput run = run_command(
        "zsh -f '" + std::string(MORVICK_SOURCE_DIR) + "/tests/cli/zsh_complete.zsh' '" + kShare +
        "/zsh/vendor-completions' '" + out + "' 'morvick-cli " + typed + "'" +
        (sorted ? "" : " unsorted") + " && " + (sorted ? "sort -u" : "awk '!seen[$0]++'") + " '" +
        out + "' | grep -v '^$' | tr '\\n' ' '");
    EXPECT_EQ(run.status, 0) << typed;
    return run.output;
}

TEST(Completion, ZshCompletesCommandsOptionsAndValues) {
    if (!have("zsh")) GTEST_SKIP() << "zsh is not installed";
    const std::pair<std::string, std::string> cases[] = {
        {"", "convert disasm help inspect preview version "},
        {"con", "convert "},
        {"help ", "convert disasm inspect preview "},
        {"convert --th", "--threads "},
        {"convert --mode ", "0 128 144 16 160 192 32 "},
        {"convert --files s", "scenario "},
        {"inspect --", "--help --json "},
        {"preview a.pdb out --alpha o", "off on "},
    };
    for (const auto& [typed, offered] : cases) {
        EXPECT_EQ(zsh_offers(typed), offered) << typed;
    }
    // The screen formats come in the table's order, which zsh keeps.
    EXPECT_EQ(zsh_offers("convert --mode ", false), "(unsorted) 0 16 32 128 144 160 192 ");
}

// zsh and fish check their scripts' syntax where they are installed.
TEST(Completion, ZshAndFishScriptsParse) {
    bool checked = false;
    if (have("zsh")) {
        EXPECT_EQ(run_command("zsh -n '" + kShare + "/zsh/vendor-completions/_morvick-cli'").status,
                  0);
        checked = true;
    }
    if (have("fish")) {
        EXPECT_EQ(run_command("fish -n '" + kShare + "/fish/vendor_completions.d/morvick-cli.fish'")
                      .status,
                  0);
        checked = true;
    }
    if (!checked) GTEST_SKIP() << "neither zsh nor fish is installed";
}

}  // namespace
}  // namespace morvick
