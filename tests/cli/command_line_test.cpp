#include "cli/command_line.h"

#include <gtest/gtest.h>

#include "cli/exit_status.h"
#include "frontend/selector_entries.h"

namespace morvick {
namespace {

std::optional<CliOptions> parse(std::vector<std::string> args, std::string* error = nullptr) {
    std::string ignored;
    return parse_command_line(args, error ? *error : ignored);
}

TEST(CommandLine, DefaultsOfConvert) {
    std::optional<CliOptions> options = parse({"convert"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->command, CliCommand::convert);
    EXPECT_EQ(options->settings.output_mode.byte(), 16);
    EXPECT_EQ(options->settings.file_selection, 0);
    EXPECT_EQ(options->settings.output_folder, ".");
    EXPECT_EQ(options->settings.threads, 0);
    const std::string suffix = "/.wine/drive_c/Program Files/hasuro/MOORWREN VASTELIN/";
    ASSERT_GE(options->settings.game_folder.size(), suffix.size());
    EXPECT_EQ(
        options->settings.game_folder.substr(options->settings.game_folder.size() - suffix.size()),
        suffix);
}

TEST(CommandLine, ModesByValueOrEntryText) {
    const std::pair<std::string, int32_t> cases[] = {
        {"0", 0},
        {"16", 16},
        {"32", 32},
        {"128", 128},
        {"144", 144},
        {"160", 160},
        {"192", 192},
        {"160x160 , 4bpp(monochrome)", 0},
        {"320x320 , 8bpp(color)", 144},
        {"240x320 , 4bpp(monochrome)", 192},
    };
    for (const auto& [text, value] : cases) {
        std::optional<CliOptions> options = parse({"convert", "--mode", text});
        ASSERT_TRUE(options) << text;
        EXPECT_EQ(options->settings.output_mode.byte(), value) << text;
    }
}

TEST(CommandLine, FoldersFilesAndThreads) {
    std::optional<CliOptions> options = parse(
        {"convert", "--game", "/games/mv", "--out", "o", "--files", "images", "--threads", "3"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->settings.game_folder, "/games/mv/");
    EXPECT_EQ(options->settings.output_folder, "o");
    EXPECT_EQ(options->settings.file_selection, 2);
    EXPECT_EQ(options->settings.threads, 3);
    EXPECT_EQ(parse({"convert", "--game", "/games/mv/"})->settings.game_folder, "/games/mv/");
    EXPECT_EQ(parse({"convert", "--files", "scenario"})->settings.file_selection, 1);
    EXPECT_EQ(parse({"convert", "--files", "all"})->settings.file_selection, 0);
}

TEST(CommandLine, UsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"convert", "--mode", "17"},
        {"convert", "--mode", "8bpp"},
        {"convert", "--files", "some"},
        {"convert", "--threads", "0"},
        {"convert", "--threads", "x"},
        {"convert", "--game"},
        {"convert", "--game", ""},
        {"convert", "--colour", "16"},
    };
    for (const auto& args : cases) {
        std::string error;
        EXPECT_FALSE(parse(args, &error)) << ::testing::PrintToString(args);
        EXPECT_FALSE(error.empty());
    }
}

TEST(CommandLine, HelpAndVersion) {
    EXPECT_EQ(parse({"--help"})->command, CliCommand::help);
    EXPECT_EQ(parse({"convert", "--help"})->command, CliCommand::help);
    EXPECT_EQ(parse({"--version"})->command, CliCommand::version);
}

TEST(CommandLine, UsageListsEveryModeOfTheSelector) {
    const std::string usage = usage_text();
    EXPECT_NE(usage.find("                   16   160x160 , 8bpp(color)\n"), std::string::npos);
    EXPECT_NE(
        usage.find("                   160  320x320 , 16bpp(color)      (not supported yet)\n"),
        std::string::npos);
    EXPECT_NE(
        usage.find("                   192  240x320 , 4bpp(monochrome)  (not supported yet)\n"),
        std::string::npos);
    for (const SelectorEntry& entry : kResolutionEntries) {
        EXPECT_NE(usage.find(entry.text), std::string::npos) << entry.text;
    }
}

TEST(ExitStatus, SaysWhatTheRunLeft) {
    using O = ConversionOutcome;
    struct Case {
        RunOutcome outcome;
        int status;
    };
    const Case cases[] = {
        {{O::written, O::written}, kExitDone},
        {{std::nullopt, O::written}, kExitDone},
        {{O::written, std::nullopt}, kExitDone},
        // A stop during the images: the scenario database is written, the images are not.
        {{O::written, O::cancelled}, kExitCancelled},
        {{O::cancelled, O::cancelled}, kExitCancelled},
        {{O::archive_not_opened, O::written}, kExitFailed},
        {{O::written, O::archive_damaged}, kExitFailed},
        {{O::capacity_exceeded, std::nullopt}, kExitFailed},
        {{std::nullopt, O::output_not_written}, kExitFailed},
        {{O::output_not_written, O::cancelled}, kExitCancelled},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exit_status_of_run(c.outcome), c.status);
    }
    EXPECT_EQ(exit_status_of_start(StartResult::refused), kExitUsage);
    EXPECT_EQ(exit_status_of_start(StartResult::thread_failed), kExitFailed);
}

}  // namespace
}  // namespace morvick
