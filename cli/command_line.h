#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvick {

enum class CliCommand { convert, help, version };

struct CliOptions {
    CliCommand command = CliCommand::convert;
    std::string game_folder;          // with its trailing separator
    std::string output_folder = ".";  // as given
    int32_t output_mode = 16;
    int32_t file_selection = 0;
    int32_t threads = 0;  // 0: one per core
};

// Parses the arguments after the program name; on a usage error returns nothing and sets
// error to a one-line explanation.
std::optional<CliOptions> parse_command_line(const std::vector<std::string>& args,
                                             std::string& error);

extern const char* const kUsageText;

}  // namespace morvick
