#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontend/option_table.h"

namespace morvick {

// What morvick-sample-game is asked to do: write the game into folder, or show its help or
// version.
struct SampleGameOptions {
    enum class Action { write, help, version };
    Action action = Action::write;
    std::string folder;
    uint32_t seed = 1;
};

// The program's options, each described once: they drive the parsing, --help and the manual
// page.
const ProgramDoc& sample_game_program_doc();

// The options of the arguments (without the program's name). A missing folder, an unknown
// option or a bad value is a usage error: then returns nothing and sets error to one line.
std::optional<SampleGameOptions> parse_sample_game_arguments(const std::vector<std::string>& args,
                                                             std::string& error);

}  // namespace morvick
