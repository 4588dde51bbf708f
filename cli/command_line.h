#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inspect/picture_render.h"
#include "job/job_settings.h"

namespace morvick {

enum class CliCommand { convert, help, version, inspect, preview, disasm };

// What inspect, preview and disasm read and write.
struct ReadBackOptions {
    std::string database;                        // the PDB file
    std::string folder;                          // preview: where the PNG files go
    bool json = false;                           // inspect: one JSON document instead of text
    AlphaChoice alpha = AlphaChoice::automatic;  // preview
    int32_t threads = 0;                         // preview: 0 for one per core
};

// What the command line asks for: a command and, for convert, the settings of the run, for
// the commands that read a database back, their options.
struct CliOptions {
    CliCommand command = CliCommand::convert;
    // game_folder with its trailing separator, output_folder as given, threads 0 for one per
    // core.
    JobSettings settings;
    ReadBackOptions read_back;
};

// The settings a convert command starts from.
JobSettings default_cli_settings();

// Parses the arguments after the program name; on a usage error returns nothing and sets
// error to a one-line explanation.
std::optional<CliOptions> parse_command_line(const std::vector<std::string>& args,
                                             std::string& error);

// The help text; its mode rows come from the resolution selector's table.
std::string usage_text();

}  // namespace morvick
