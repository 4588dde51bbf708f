#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "job/job_settings.h"

namespace morvick {

enum class CliCommand { convert, help, version };

// What the command line asks for: a command and, for convert, the settings of the run.
struct CliOptions {
    CliCommand command = CliCommand::convert;
    // game_folder with its trailing separator, output_folder as given, threads 0 for one per
    // core.
    JobSettings settings;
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
