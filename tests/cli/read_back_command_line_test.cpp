/*
 * Checks in-process how the arguments of inspect, preview and disasm become options, and which
 * message each wrong list gives. A helper hands the list to the parser; success is read from the
 * read_back part of the options, failure from an empty optional and the error string.
 */
#include <gtest/gtest.h>

#include "cli/command_line.h"

namespace morvick {
namespace {

std::optional<CliOptions> parse(std::vector<std::string> args, std::string* error = nullptr) {
    std::string ignored;
    return parse_command_line(args, error ? *error : ignored);
}

TEST(ReadBackCommandLine, CommandsTheirFilesAndOptions) {
    // The option stands before the file here and after the files in the preview case: both orders
    // must work.
    std::optional<CliOptions> inspect = parse({"inspect", "--json", "a.pdb"});
    ASSERT_TRUE(inspect);
    EXPECT_EQ(inspect->command, CliCommand::inspect);
    EXPECT_EQ(inspect->read_back.database, "a.pdb");
    EXPECT_TRUE(inspect->read_back.json);
    EXPECT_FALSE(parse({"inspect", "a.pdb"})->read_back.json);

    std::optional<CliOptions> preview =
        parse({"preview", "qrv_res.pdb", "out", "--alpha", "off", "--threads", "3"});
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->command, CliCommand::preview);
    EXPECT_EQ(preview->read_back.database, "qrv_res.pdb");
    EXPECT_EQ(preview->read_back.folder, "out");
    EXPECT_EQ(preview->read_back.alpha, AlphaChoice::off);
    EXPECT_EQ(preview->read_back.threads, 3);
    // Without --alpha the choice is automatic, the same one that the error text below calls auto.
    EXPECT_EQ(parse({"preview", "a", "b"})->read_back.alpha, AlphaChoice::automatic);
    EXPECT_EQ(parse({"preview", "a", "b", "--alpha", "on"})->read_back.alpha, AlphaChoice::on);

    std::optional<CliOptions> disasm = parse({"disasm", "qrv_sc.pdb"});
    ASSERT_TRUE(disasm);
    EXPECT_EQ(disasm->command, CliCommand::disasm);
    EXPECT_EQ(disasm->read_back.database, "qrv_sc.pdb");
    EXPECT_EQ(parse({"disasm", "--help"})->command, CliCommand::help);
}

TEST(ReadBackCommandLine, UsageErrorsSayWhatIsWrong) {
    // Options belong to their command: --alpha is known to preview but unknown to inspect, and
    // --json is unknown to disasm.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"inspect"}, "missing database file after inspect"},
        {{"preview", "a.pdb"}, "missing folder after preview"},
        {{"disasm", "a.pdb", "b.pdb"}, "unexpected argument: b.pdb"},
        {{"inspect", "a.pdb", "--alpha", "on"}, "unknown option: --alpha"},
        {{"disasm", "a.pdb", "--json"}, "unknown option: --json"},
        {{"preview", "a", "b", "--alpha", "maybe"}, "--alpha takes auto, on or off"},
        {{"preview", "a", "b", "--alpha"}, "missing value after --alpha"},
        {{"preview", "a", "b", "--threads", "0"}, "--threads takes a number from 1 to 1024"},
    };
    for (const auto& [args, expected] : cases) {
        std::string error;
        EXPECT_FALSE(parse(args, &error)) << expected;
        // The full text is compared, so rewording a message in the parser means changing this
        // table.
        EXPECT_EQ(error, expected);
    }
}

}  // namespace
}  // namespace morvick
