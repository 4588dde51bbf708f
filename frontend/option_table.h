#pragma once

// The options of a program, each described once: its names, the form of its value, the values
// it may take and its help. The same descriptions drive the parsing of the arguments, the
// --help texts, the manual pages and the shell completions.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvick {

// What an option's value is, for the checks of the parser and for the shells' completion.
enum class ValueKind {
    none,    // the option takes no value
    text,    // any text that is not empty
    folder,  // a folder's path
    number,  // a whole number within the option's range
    choice,  // one of the option's choices
};

// One value from an option's list: the value itself, another spelling that is accepted for it
// (or empty), and what it means.
struct OptionChoice {
    std::string value;
    std::string alias;
    std::string help;
};

struct OptionDoc {
    std::string long_name;  // without its dashes: "mode"
    char short_name = 0;    // 'V' for -V, or 0
    ValueKind kind = ValueKind::none;
    std::string value_name;  // "DIR", "N": how the help names the value
    std::vector<OptionChoice> choices;
    int32_t minimum = 0;  // number: the range taken
    int32_t maximum = 0;
    std::string summary;  // what the option does, in a phrase
    std::string details;  // more about it, for the manual; may be empty
};

// A command of a program with subcommands: "morvick-cli inspect FILE.pdb [--json]".
struct CommandDoc {
    std::string name;
    // The file and folder arguments, in order, and how many of them are needed.
    std::vector<std::string> operands;
    std::string summary;      // one line for the program's help
    std::string description;  // paragraphs, one a line
    std::vector<OptionDoc> options;
    std::string notes;        // paragraphs after the options; may be empty
    std::string exit_status;  // one line per status: "0 done"
};

struct ProgramDoc {
    std::string name;     // "morvick-cli"
    std::string title;    // the manual's one-line description
    std::string version;  // the version the manual names
    std::string description;
    std::vector<OptionDoc> options;  // the program's own (for a program with commands: global)
    // For a program without commands that takes files or folders: their names, in order.
    std::vector<std::string> operands;
    std::vector<CommandDoc> commands;
    std::string exit_status;  // for a program without commands
    std::string notes;        // paragraphs at the end; may be empty
    // For the manual page alone; each may be empty. Entries one a line, "NAME what it does":
    std::string environment;  // the environment variables read
    std::string files;        // the files read or installed
    // Examples, one a line: a command, a tab, what it does.
    std::string examples;
};

// A value given to an option, with what the parser made of it.
struct OptionValue {
    std::string text;
    std::optional<size_t> choice;  // choice: its index in the option's list
    int32_t number = 0;            // number: the value
};

struct OptionMatch {
    size_t option;  // index in the option list
    OptionValue value;
};

struct ParsedArguments {
    std::vector<OptionMatch> options;  // in the order given
    std::vector<std::string> operands;
};

// Parses arguments against a list of options: "--name value", "--name=value", "-x", "--" ending
// the options and a lone "-" as an operand. An unknown option, a value missing, empty or not
// of the option's kind is a usage error: then returns nothing and sets error to one line, the
// first error's. A help option given before "--" wins over any error, wherever it stands:
// then the result holds that option alone.
std::optional<ParsedArguments> parse_arguments(std::span<const OptionDoc> options,
                                               std::span<const std::string> args,
                                               std::string& error);

// The options of every program and command: -h, --help and -V, --version, each with what it
// does in a phrase.
OptionDoc help_option(std::string summary = "show this help and exit");
OptionDoc version_option(std::string summary = "show the version and exit");

// Whether the option is the --help of its program or command.
bool is_help_option(const OptionDoc& option);

// Index of the option with this long name in the list, if any.
std::optional<size_t> find_option(std::span<const OptionDoc> options, std::string_view long_name);

// "--mode", "-h, --help": how an option is named in help texts.
std::string option_names(const OptionDoc& option);

// The values an option takes, as words joined by ", " and " or ": "all, scenario or images".
std::string choice_list(const OptionDoc& option);

// The options of a synopsis: "[--game DIR] [--files all|scenario|images]".
std::vector<std::string> synopsis_items(std::span<const OptionDoc> options);

// The lines of a text that holds one paragraph or entry a line, without their line breaks; a
// line break at the end starts no further line.
std::vector<std::string_view> text_lines(std::string_view text);

// The text broken into lines of at most width columns (counted in bytes, so that a line of
// other scripts is never longer on the screen), the first line after first_indent spaces and
// the rest after indent spaces. Each line ends with a line break.
std::string wrap_text(std::string_view text, size_t width, size_t first_indent, size_t indent);

// The help of a program with commands (its synopsis of every command and their summaries), of
// one of its commands, and of a program without commands. Every line fits in 80 columns.
std::string program_help(const ProgramDoc& program);
std::string command_help(const ProgramDoc& program, const CommandDoc& command);

// "Try 'morvick-cli convert --help'.": the line after a usage error.
std::string try_help_line(const ProgramDoc& program, std::string_view command);

}  // namespace morvick
