/*
 * Checks the argument parser of the command-line program, its help texts, the window program's
 * start options and the exit statuses, by calling the functions directly without starting a
 * process. Most tests are tables: a row holds an input and what must come of it, and one loop at
 * the end runs the rows. An argument list goes through parse(), which gives either the options or
 * an empty result with the error text, and try_help_text() takes the same list again to choose the
 * help to point to. The tests share no state, so their order does not matter.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <functional>

#include "cli/exit_status.h"
#include "frontend/window_options.h"
#include "job/output_mode.h"

namespace morvick {
namespace {

// Takes the list by value so that a test can write it in braces. The parser wants a string to put
// its error in, so without one from the caller the text goes to a local string and is lost with
// it; the empty optional still tells the failure.
std::optional<CliOptions> parse(std::vector<std::string> args, std::string* error = nullptr) {
    std::string ignored;
    return parse_command_line(args, error ? *error : ignored);
}

// The values a bare "convert" leaves in the settings. Thread count 0 stands apart from a number
// the user gave, since --threads takes 1 to 16 only; file selection 0 is also what "--files 0"
// sets.
TEST(CommandLine, DefaultsOfConvert) {
    std::optional<CliOptions> options = parse({"convert"});
    // An assertion, not an expectation: the lines below dereference the optional, which is
    // undefined when it is empty.
    ASSERT_TRUE(options);
    EXPECT_EQ(options->command, CliCommand::convert);
    EXPECT_EQ(options->settings.output_mode.byte(), 16);
    EXPECT_EQ(options->settings.file_selection, 0);
    EXPECT_EQ(options->settings.output_folder, ".");
    EXPECT_EQ(options->settings.threads, 0);
    // Only the end of the default folder is compared, so what comes before "/.wine" may differ
    // from one machine to the next. The closing slash belongs to it: a folder given with --game
    // gets one too when it lacks it.
    const std::string suffix = "/.wine/drive_c/Program Files/hasuro/MOORWREN VASTELIN/";
    // Guards the subtraction below: the sizes are unsigned, so a shorter path would wrap round to
    // a huge position and substr would throw std::out_of_range.
    ASSERT_GE(options->settings.game_folder.size(), suffix.size());
    EXPECT_EQ(
        options->settings.game_folder.substr(options->settings.game_folder.size() - suffix.size()),
        suffix);
}

// Argument lists and what each one sets: both spellings of a value, "--" and "-".
TEST(CommandLine, ArgumentListsAndTheirSettings) {
    using Check = std::function<bool(const CliOptions&)>;
    // Rules the rows hold the parser to: the first "=" ends the option's name, so "--out=a=b"
    // gives "a=b"; the argument after an option that takes a value is that value even when it
    // looks like an option; and a repeated option keeps its last value, so mode 0 and then 32
    // leaves 32. Modes 160 and 192 parse without error here, so refusing them is not the parser's
    // work.
    const std::pair<std::vector<std::string>, Check> cases[] = {
        {{"convert", "--mode", "0"}, [](auto& o) { return o.settings.output_mode.byte() == 0; }},
        {{"convert", "--mode=144"}, [](auto& o) { return o.settings.output_mode.byte() == 144; }},
        {{"convert", "--mode", "160"},
         [](auto& o) { return o.settings.output_mode.byte() == 160; }},
        {{"convert", "--mode=320x320 , 8bpp(color)"},
         [](auto& o) { return o.settings.output_mode.byte() == 144; }},
        {{"convert", "--mode", "240x320 , 4bpp(monochrome)"},
         [](auto& o) { return o.settings.output_mode.byte() == 192; }},
        {{"convert", "--game", "/games/mv"},
         [](auto& o) { return o.settings.game_folder == "/games/mv/"; }},
        {{"convert", "--game=/games/mv/"},
         [](auto& o) { return o.settings.game_folder == "/games/mv/"; }},
        {{"convert", "--out", "-"}, [](auto& o) { return o.settings.output_folder == "-"; }},
        {{"convert", "--out=a=b"}, [](auto& o) { return o.settings.output_folder == "a=b"; }},
        {{"convert", "--out", "--mode"},
         [](auto& o) { return o.settings.output_folder == "--mode"; }},
        {{"convert", "--files", "images"}, [](auto& o) { return o.settings.file_selection == 2; }},
        {{"convert", "--files=scenario"}, [](auto& o) { return o.settings.file_selection == 1; }},
        {{"convert", "--files", "0"}, [](auto& o) { return o.settings.file_selection == 0; }},
        {{"convert", "--threads", "3"}, [](auto& o) { return o.settings.threads == 3; }},
        {{"convert", "--threads=16"}, [](auto& o) { return o.settings.threads == 16; }},
        {{"convert", "--mode", "0", "--mode", "32"},
         [](auto& o) { return o.settings.output_mode.byte() == 32; }},
        {{"inspect", "--json", "a.pdb"},
         [](auto& o) {
             return o.command == CliCommand::inspect && o.read_back.json &&
                    o.read_back.database == "a.pdb";
         }},
        {{"inspect", "a.pdb"}, [](auto& o) { return !o.read_back.json; }},
        {{"inspect", "-"}, [](auto& o) { return o.read_back.database == "-"; }},
        {{"inspect", "--", "--json"},
         [](auto& o) { return !o.read_back.json && o.read_back.database == "--json"; }},
        {{"preview", "qrv_res.pdb", "out", "--alpha", "off", "--threads", "3"},
         [](auto& o) {
             // The options stand after both file arguments here and before them in the
             // "--alpha=on" row: the two kinds may be mixed in either order.
             return o.command == CliCommand::preview && o.read_back.database == "qrv_res.pdb" &&
                    o.read_back.folder == "out" && o.read_back.alpha == AlphaChoice::off &&
                    o.read_back.threads == 3;
         }},
        {{"preview", "a", "b"},
         [](auto& o) { return o.read_back.alpha == AlphaChoice::automatic; }},
        {{"preview", "--alpha=on", "a", "b"},
         [](auto& o) { return o.read_back.alpha == AlphaChoice::on; }},
        {{"disasm", "qrv_sc.pdb"},
         [](auto& o) {
             return o.command == CliCommand::disasm && o.read_back.database == "qrv_sc.pdb";
         }},
        {{"--help"}, [](auto& o) { return o.command == CliCommand::help && o.help_topic.empty(); }},
        {{"-h"}, [](auto& o) { return o.command == CliCommand::help; }},
        {{"help", "preview"}, [](auto& o) { return o.help_topic == "preview"; }},
        {{"convert", "--help"}, [](auto& o) { return o.help_topic == "convert"; }},
        {{"disasm", "-h"}, [](auto& o) { return o.help_topic == "disasm"; }},
        {{"--version"}, [](auto& o) { return o.command == CliCommand::version; }},
        {{"-V"}, [](auto& o) { return o.command == CliCommand::version; }},
        {{"convert"}, [](auto& o) { return !o.quiet; }},
        {{"convert", "-q"}, [](auto& o) { return o.quiet; }},
        {{"convert", "--quiet", "--files", "images"},
         [](auto& o) { return o.quiet && o.settings.file_selection == 2; }},
        // The help wins wherever it stands, over any usage error before or after it.
        {{"convert", "--help", "--mode", "17"},
         [](auto& o) { return o.command == CliCommand::help && o.help_topic == "convert"; }},
        {{"convert", "--mode", "17", "-h"}, [](auto& o) { return o.help_topic == "convert"; }},
        {{"convert", "--bogus", "palm", "--help"},
         [](auto& o) { return o.help_topic == "convert"; }},
        {{"preview", "--help"}, [](auto& o) { return o.help_topic == "preview"; }},
        {{"--bogus", "--help"},
         [](auto& o) { return o.command == CliCommand::help && o.help_topic.empty(); }},
        {{"--version", "--help"}, [](auto& o) { return o.command == CliCommand::help; }},
        {{"frobnicate", "-h"}, [](auto& o) { return o.command == CliCommand::help; }},
        {{"version"}, [](auto& o) { return o.command == CliCommand::version; }},
        // After "--", or as the value of an option, it is no help.
        {{"convert", "--out", "--help"},
         [](auto& o) {
             // The command is checked as well as the folder: had "--help" been taken as a request
             // for help, the command would be help.
             return o.command == CliCommand::convert && o.settings.output_folder == "--help";
         }},
    };
    for (const auto& [args, check] : cases) {
        std::string error;
        const std::optional<CliOptions> options = parse(args, &error);
        // Stops at the first list that is refused, because the check needs options to look at; the
        // parser's own error is printed with the list. A check that fails on the next line lets
        // the remaining rows run.
        ASSERT_TRUE(options) << ::testing::PrintToString(args) << ": " << error;
        EXPECT_TRUE(check(*options)) << ::testing::PrintToString(args);
    }
}

// Usage errors: one line saying what is wrong, and the help that the next line points to.
TEST(CommandLine, UsageErrorsSayWhatIsWrong) {
    // A list that must be refused, with both texts compared in full, so a change of wording in the
    // program needs the same change here.
    struct Case {
        std::vector<std::string> args;
        // Without a line end, unlike try_line, which carries its own.
        std::string error;
        std::string try_line;
    };
    const std::string convert_help = "Try 'morvick-cli convert --help'.\n";
    // Expected where no known command comes first, and also for version and for help itself: "help
    // convert extra" points to the program's help, not to that of convert.
    const std::string program_help = "Try 'morvick-cli --help'.\n";
    // Of several errors in one list the first is told: "--mode 17 --bogus" complains of 17 and
    // says nothing of the unknown option. A missing value and an empty one have different texts,
    // and an unknown option is named without its "=1". What counts as unknown depends on the
    // command: --alpha is refused after inspect and taken after preview.
    const Case cases[] = {
        {{}, "no command given", program_help},
        {{"frobnicate"}, "unknown command: frobnicate", program_help},
        {{"--frobnicate"}, "unknown option: --frobnicate", program_help},
        {{"help", "frobnicate"}, "unknown command: frobnicate", program_help},
        {{"convert", "--bogus"}, "unknown option: --bogus", convert_help},
        {{"convert", "--bogus=1"}, "unknown option: --bogus", convert_help},
        {{"convert", "-x"}, "unknown option: -x", convert_help},
        {{"convert", "--json"}, "unknown option: --json", convert_help},
        {{"convert", "--mode", "17"},
         "--mode takes 0, 16, 32, 128, 144, 160 or 192, not 17",
         convert_help},
        {{"convert", "--mode=8bpp"},
         "--mode takes 0, 16, 32, 128, 144, 160 or 192, not 8bpp",
         convert_help},
        {{"convert", "--files", "some"},
         "--files takes all, scenario or images, not some",
         convert_help},
        {{"convert", "--threads", "0"},
         "--threads takes a number from 1 to 16, not 0",
         convert_help},
        {{"convert", "--threads", "17"},
         "--threads takes a number from 1 to 16, not 17",
         convert_help},
        {{"convert", "--threads=abc"},
         "--threads takes a number from 1 to 16, not abc",
         convert_help},
        {{"convert", "--mode", "17", "--bogus"},
         "--mode takes 0, 16, 32, 128, 144, 160 or 192, not 17",
         convert_help},
        {{"convert", "--quiet=yes"}, "--quiet takes no value", convert_help},
        {{"convert", "--", "--help"}, "unexpected argument: --help", convert_help},
        {{"--version", "extra"}, "unexpected argument: extra", program_help},
        {{"-V", "--bogus"}, "unknown option: --bogus", program_help},
        {{"version", "extra"}, "unexpected argument: extra", program_help},
        {{"help", "convert", "extra"}, "unexpected argument: extra", program_help},
        {{"--"}, "no command given", program_help},
        {{"convert", "--game"}, "missing value after --game", convert_help},
        {{"convert", "--game", ""}, "empty value after --game", convert_help},
        {{"convert", "--out="}, "empty value after --out", convert_help},
        {{"convert", "palm"}, "unexpected argument: palm", convert_help},
        {{"convert", "--help=yes"}, "--help takes no value", convert_help},
        {{"inspect"}, "missing database file after inspect", "Try 'morvick-cli inspect --help'.\n"},
        {{"inspect", ""},
         "an empty argument is not a file name",
         "Try 'morvick-cli inspect --help'.\n"},
        {{"preview", "a.pdb"},
         "missing folder after preview",
         "Try 'morvick-cli preview --help'.\n"},
        {{"disasm", "a.pdb", "b.pdb"},
         "unexpected argument: b.pdb",
         "Try 'morvick-cli disasm --help'.\n"},
        {{"inspect", "a.pdb", "--alpha", "on"},
         "unknown option: --alpha",
         "Try 'morvick-cli inspect --help'.\n"},
        {{"preview", "a", "b", "--alpha", "maybe"},
         "--alpha takes auto, on or off, not maybe",
         "Try 'morvick-cli preview --help'.\n"},
        {{"preview", "a", "b", "--alpha"},
         "missing value after --alpha",
         "Try 'morvick-cli preview --help'.\n"},
        {{"preview", "a", "b", "--threads", "17"},
         "--threads takes a number from 1 to 16, not 17",
         "Try 'morvick-cli preview --help'.\n"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parse(c.args, &error)) << ::testing::PrintToString(c.args);
        EXPECT_EQ(error, c.error) << ::testing::PrintToString(c.args);
        // Worked out from the arguments alone, with no result of the failed parse handed over.
        EXPECT_EQ(try_help_text(c.args), c.try_line) << ::testing::PrintToString(c.args);
    }
}

// Every help text, the program's, each command's and the window's, fits in 80 columns.
TEST(CommandLine, HelpTextsFitEightyColumns) {
    // The empty name gives the program's own help; the window's text is built from its own
    // description, through the same kind of document that the command-line program has.
    std::vector<std::string> texts = {help_text(""), program_help(window_program_doc("1.0"))};
    for (const CommandDoc& command : cli_program_doc().commands) {
        texts.push_back(help_text(command.name));
    }
    for (const std::string& text : texts) {
        size_t start = 0;
        // Walks line by line: for "ab\ncd\n" start is 0, then 3, then 6, which is the size and
        // ends the loop.
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            // Also requires the last line to end with a line break. Without this stop, end would
            // be npos, and end + 1 wraps to 0, so the loop would begin the text again without end.
            ASSERT_NE(end, std::string::npos);
            // The length leaves out the line break and counts bytes, which equal columns for ASCII
            // text only.
            EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
            start = end + 1;
        }
    }
}

TEST(CommandLine, HelpListsEveryModeOfTheSelectorAndEveryCommand) {
    const std::string convert = help_text("convert");
    // rfind with position 0 can match at the start only, so this asks whether the text begins with
    // the usage line.
    EXPECT_EQ(convert.rfind("usage: morvick-cli convert [--game DIR]", 0), 0u) << convert;
    // The spaces and the line break are part of what is sought, so a change to the column layout
    // of the help fails here, not only a change of words.
    EXPECT_NE(convert.find("                      16   160x160 , 8bpp(color)\n"),
              std::string::npos);
    EXPECT_NE(convert.find("  192  240x320 , 4bpp(monochrome) (not supported yet)\n"),
              std::string::npos);
    // Goes through the table of offered modes itself, so a mode added there must also appear in
    // the help.
    for (const OfferedMode& entry : kOfferedModes) {
        EXPECT_NE(convert.find(entry.text), std::string::npos) << entry.text;
    }
    const std::string program = help_text("");
    // The command rows are sought without their line ends, so more may follow on the same line;
    // the last one includes its line break and must be complete. The seven leading spaces line up
    // with the width of "usage: ".
    for (const char* line :
         {"usage: morvick-cli convert", "       morvick-cli inspect FILE.pdb",
          "       morvick-cli preview qrv_res.pdb DIR", "       morvick-cli disasm qrv_sc.pdb",
          "       morvick-cli --help | --version\n"}) {
        EXPECT_NE(program.find(line), std::string::npos) << line;
    }
}

// Each offered file selection is taken by its word and by its value, and the help says what
// each word means.
TEST(CommandLine, FilesTakesEveryOfferedSelectionByWordOrValue) {
    const std::string help = help_text("convert");
    for (const OfferedFileSelection& entry : kOfferedFileSelections) {
        // Both spellings must lead to the same selection, the number being given as text, as it
        // comes from a command line.
        for (const std::string& given : {std::string(entry.word), std::to_string(entry.value())}) {
            std::string error;
            const std::optional<CliOptions> options =
                parse_command_line({"convert", "--files", given}, error);
            ASSERT_TRUE(options) << given << ": " << error;
            EXPECT_EQ(options->settings.file_selection, entry.selection) << given;
        }
        // The help must show word and value side by side, joined by a comma and a space, so that
        // finding each somewhere in the text is not enough.
        EXPECT_NE(help.find(std::string(entry.word) + ", " + std::to_string(entry.value())),
                  std::string::npos)
            << entry.word;
        EXPECT_NE(help.find(entry.help), std::string::npos) << entry.help;
    }
}

TEST(WindowOptions, HelpAndVersionAreFoundAndEverythingElseIgnored) {
    EXPECT_EQ(window_start({}), WindowStart::open_window);
    EXPECT_EQ(window_start({"--help"}), WindowStart::help);
    EXPECT_EQ(window_start({"-h"}), WindowStart::help);
    EXPECT_EQ(window_start({"whatever", "--version"}), WindowStart::version);
    // The first of the two options decides here, unlike in the command-line parser, where
    // "--version --help" gives the help.
    EXPECT_EQ(window_start({"-V", "--help"}), WindowStart::version);
    // "--" ends the search for options, so the "--help" after it is ignored and the window opens.
    EXPECT_EQ(window_start({"--", "--help"}), WindowStart::open_window);
    // Only the whole word counts: "--helpful" begins with "--help" but does not ask for it.
    EXPECT_EQ(window_start({"--helpful", "-x"}), WindowStart::open_window);
}

// How two outcomes become one status: a cancelled run is told as cancelled even when the scenario
// database failed before it, as in the last row; otherwise one failure is enough for kExitFailed,
// even beside a database that was written. An empty outcome does not count against the run.
TEST(ExitStatus, SaysWhatTheRunLeft) {
    using O = ConversionOutcome;
    struct Case {
        // Filled in the order scenario, images; either may be empty.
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
    // A run that did not start has no outcomes, so its status comes from the start result: a
    // refusal shares the status of a usage error, while a thread that could not be started counts
    // as a failure.
    EXPECT_EQ(exit_status_of_start(StartResult::refused), kExitUsage);
    EXPECT_EQ(exit_status_of_start(StartResult::thread_failed), kExitFailed);
}

}  // namespace
}  // namespace morvick
