// morvick-sample-game DIR [--seed N]: writes a synthetic game folder (sc.mip, res.mip)
// made for tests, benchmarks and demonstration runs, and says where. Nothing of it comes from
// a real game.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/sample_game/sample_images.h"
#include "support/sample_game/sample_scenario.h"
#include "tools/sample_game/sample_game_options.h"

int main(int argc, char** argv) {
    const morvick::ProgramDoc& program = morvick::sample_game_program_doc();
    // Skips the program's name. With argc 0 there is none to skip, and starting at argv + 1 would
    // put the start of the range past its end.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string error;
    const std::optional<morvick::SampleGameOptions> options =
        morvick::parse_sample_game_arguments(args, error);
    if (!options) {
        // The usage lines of the help, then what went wrong.
        const std::string help = morvick::program_help(program);
        // Keeps the help up to its first blank line, with the newline that ends the last line
        // kept. For "usage: x\n\nmore" find gives 8, so nine characters stay: "usage: x\n".
        // Without a blank line npos + 1 wraps to 0 and no usage lines are printed.
        std::fprintf(stderr, "%s%s: %s\n%s", help.substr(0, help.find("\n\n") + 1).c_str(),
                     program.name.c_str(), error.c_str(),
                     morvick::try_help_line(program, "").c_str());
        return 2;
    }
    if (options->action == morvick::SampleGameOptions::Action::help) {
        std::fputs(morvick::program_help(program).c_str(), stdout);
        // Output may sit in the buffer until here, so a failed write can show up only in the
        // flush; the exit status then is 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (options->action == morvick::SampleGameOptions::Action::version) {
        std::printf("%s %s\n", program.name.c_str(), program.version.c_str());
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::error_code ignored;
    std::filesystem::create_directories(options->folder, ignored);
    const std::string scenario_path = options->folder + "/sc.mip";
    const std::string images_path = options->folder + "/res.mip";
    // Both writers get the same seed. The scenario goes first, and its failure ends the run before
    // the images are tried.
    if (!morvick::write_sample_scenario(scenario_path, options->seed)) {
        std::fprintf(stderr, "%s: cannot write %s\n", program.name.c_str(), scenario_path.c_str());
        return 1;
    }
    if (!morvick::write_sample_images(images_path, options->seed)) {
        std::fprintf(stderr, "%s: cannot write %s\n", program.name.c_str(), images_path.c_str());
        return 1;
    }
    std::printf("%s: the sample game is in %s (sc.mip and res.mip)\n", program.name.c_str(),
                options->folder.c_str());
    return 0;
}
