/*
 * Describes the sample game program in one table and reads its arguments by that same table. The
 * table is built once and shared; the parser hands its options to parse_arguments, then turns the
 * matches into SampleGameOptions. Help and version end the reading early, and only a run that
 * writes the game has its folder checked.
 */
#include "tools/sample_game/sample_game_options.h"

#include <limits>

namespace morvick {

namespace {

ProgramDoc program_doc() {
    ProgramDoc program;
    program.name = "morvick-sample-game";
    program.title = "write a synthetic game folder to try morvick on";
    program.version = MORVICK_VERSION;
    program.operands = {"DIR"};
    program.description =
        "morvick-sample-game writes DIR/sc.mip and DIR/res.mip, a synthetic game in the form of "
        "the visual novel's two archives, for trying morvick-cli(1) and morvick(1) on, and for "
        "tests and benchmarks. Nothing of it comes from the real game. DIR is made, with the "
        "folders it is in, when it does not exist; a line on standard output says where the "
        "game was written.";
    OptionDoc seed;
    seed.long_name = "seed";
    seed.kind = ValueKind::number;
    seed.value_name.assign(1, 'N');  // GCC 12 misreports the literal with -Wrestrict
    seed.minimum = 0;
    // The range from 0 to 2147483647 fits a uint32_t, so the parser's cast of the seed loses
    // nothing.
    seed.maximum = std::numeric_limits<int32_t>::max();
    seed.summary =
        "the seed of the game's texts and pictures (default 1): each seed makes "
        "another game, always the same one";
    // The parser tells help and version by name and takes any other match for the seed, so a new
    // option here needs its own branch there.
    program.options = {seed, help_option(), version_option()};
    program.exit_status =
        "0 the game was written\n"
        "1 a file could not be written\n"
        "2 a usage error";
    // Each line is a command, a tab and what the command does.
    program.examples =
        "morvick-sample-game sample\tWrites sample/sc.mip and sample/res.mip:\n"
        "morvick-cli convert --game sample --out palm\tConverts them into palm/qrv_sc.pdb and "
        "palm/qrv_res.pdb:";
    return program;
}

}  // namespace

const ProgramDoc& sample_game_program_doc() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const ProgramDoc program = program_doc();
    return program;
}

std::optional<SampleGameOptions> parse_sample_game_arguments(const std::vector<std::string>& args,
                                                             std::string& error) {
    const ProgramDoc& program = sample_game_program_doc();
    const std::optional<ParsedArguments> parsed = parse_arguments(program.options, args, error);
    if (!parsed) return std::nullopt;
    SampleGameOptions options;
    // Matches are taken in order, and the first help or version returns at once, before the folder
    // is asked for: --help alone is a valid call. Of several seeds in the list the last one
    // stands.
    for (const OptionMatch& match : parsed->options) {
        const std::string& name = program.options[match.option].long_name;
        if (name == "help") options.action = SampleGameOptions::Action::help;
        if (name == "version") options.action = SampleGameOptions::Action::version;
        if (options.action != SampleGameOptions::Action::write) return options;
        options.seed = static_cast<uint32_t>(match.value.number);
    }
    // An empty operand counts as missing, since the paths made from it would be /sc.mip and
    // /res.mip, in the root folder.
    if (parsed->operands.empty() || parsed->operands[0].empty()) {
        error = "missing folder";
        return std::nullopt;
    }
    if (parsed->operands.size() > 1) {
        // Names the first operand too many: for a b c it is b.
        error = "unexpected argument: " + parsed->operands[1];
        return std::nullopt;
    }
    options.folder = parsed->operands[0];
    return options;
}

}  // namespace morvick
