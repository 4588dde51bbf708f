#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontend/option_table.h"
#include "inspect/picture_render.h"
#include "job/job_settings.h"

namespace morvick {

enum class CliCommand { convert, help, version, inspect, preview, disasm };

// What inspect, preview and disasm read and write.
struct ReadBackOptions {
    std::string database;                        // the PDB file
    std::string folder;                          // preview: where the PNG files go
    bool json = false;                           // inspect, disasm: JSON instead of text
    AlphaChoice alpha = AlphaChoice::automatic;  // preview
    int32_t threads = 0;                         // preview: 0 for one per core
};

// What the command line asks for: a command and, for convert, the settings of the run, for
// the commands that read a database back, their options.
struct CliOptions {
    CliCommand command = CliCommand::convert;
    // help: the command whose help is asked for, empty for the program's.
    std::string help_topic;
    // game_folder with its trailing separator, output_folder as given, threads 0 for one per
    // core.
    JobSettings settings;
    bool quiet = false;  // convert: only failures and refusals are printed
    ReadBackOptions read_back;
};

// The settings a convert command starts from.
JobSettings default_cli_settings();

// Parses the arguments after the program name; on a usage error returns nothing and sets
// error to a one-line explanation.
std::optional<CliOptions> parse_command_line(const std::vector<std::string>& args,
                                             std::string& error);

// The line that follows a usage error: "Try 'morvick-cli convert --help'." for an error in
// the arguments of a command, the program's --help otherwise.
std::string try_help_text(const std::vector<std::string>& args);

// The program, its commands and their options, from the one table that parse_command_line
// reads: for the help texts, the manual page and the completions.
const ProgramDoc& cli_program_doc();

// The help of the program (topic empty) or of one of its commands.
std::string help_text(std::string_view topic);

}  // namespace morvick
