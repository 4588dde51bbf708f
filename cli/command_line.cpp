#include "cli/command_line.h"

#include <charconv>
#include <cstdio>

#include "job/conversion_job.h"
#include "job/output_mode.h"
#include "platform/default_folders.h"

namespace morvick {

namespace {

std::optional<int32_t> parse_int(const std::string& text) {
    int32_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// An offered mode, by its text or its item value.
std::optional<OutputMode> parse_mode(const std::string& text) {
    std::optional<OfferedMode> entry = offered_mode(std::string_view(text));
    if (std::optional<int32_t> value = parse_int(text); !entry && value)
        entry = offered_mode(*value);
    if (!entry) return std::nullopt;
    return entry->output_mode;
}

std::optional<FileSelection> parse_files(const std::string& text) {
    if (text == "all" || text == "0") return kAllArchives;
    if (text == "scenario" || text == "1") return kScenarioOnly;
    if (text == "images" || text == "2") return kImagesOnly;
    return std::nullopt;
}

// One row of the mode list: the value, its selector text, and a note for a refused mode.
std::string mode_row(const OfferedMode& entry) {
    char row[96];
    if (!entry.supported) {
        std::snprintf(row, sizeof row, "                   %-4d %-28.*s(not supported yet)\n",
                      static_cast<int>(entry.value()), static_cast<int>(entry.text.size()),
                      entry.text.data());
    } else {
        std::snprintf(row, sizeof row, "                   %-4d %.*s\n",
                      static_cast<int>(entry.value()), static_cast<int>(entry.text.size()),
                      entry.text.data());
    }
    return row;
}

// Assigned piecewise: GCC 12 misreports concatenations of literals with -Wrestrict.
void set_error(std::string& error, std::string_view what, std::string_view value) {
    error.assign(what);
    error.append(value);
}

std::optional<AlphaChoice> parse_alpha(const std::string& text) {
    if (text == "auto") return AlphaChoice::automatic;
    if (text == "on") return AlphaChoice::on;
    if (text == "off") return AlphaChoice::off;
    return std::nullopt;
}

// The commands that read a database back, and how many file or folder arguments each takes.
struct ReadBackCommand {
    std::string_view name;
    CliCommand command;
    size_t paths;
};
constexpr ReadBackCommand kReadBackCommands[] = {
    {"inspect", CliCommand::inspect, 1},
    {"preview", CliCommand::preview, 2},
    {"disasm", CliCommand::disasm, 1},
};

// One option of a read-back command; false with error set when it is not one of its own.
bool parse_read_back_option(CliCommand command, const std::vector<std::string>& args, size_t& i,
                            ReadBackOptions& options, std::string& error) {
    const std::string& flag = args[i];
    if (command == CliCommand::inspect && flag == "--json") {
        options.json = true;
        return true;
    }
    if (command != CliCommand::preview || (flag != "--alpha" && flag != "--threads")) {
        set_error(error, "unknown option: ", flag);
        return false;
    }
    if (i + 1 >= args.size()) {
        set_error(error, "missing value after ", flag);
        return false;
    }
    const std::string& value = args[++i];
    if (flag == "--alpha") {
        std::optional<AlphaChoice> alpha = parse_alpha(value);
        if (!alpha) {
            error = "--alpha takes auto, on or off";
            return false;
        }
        options.alpha = *alpha;
        return true;
    }
    std::optional<int32_t> threads = parse_int(value);
    if (!threads || *threads < 1 || *threads > 1024) {
        error = "--threads takes a number from 1 to 1024";
        return false;
    }
    options.threads = *threads;
    return true;
}

// inspect FILE [--json], preview FILE DIR [--alpha WHEN] [--threads N], disasm FILE.
std::optional<CliOptions> parse_read_back(const ReadBackCommand& command,
                                          const std::vector<std::string>& args, CliOptions options,
                                          std::string& error) {
    options.command = command.command;
    std::vector<std::string> paths;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.command = CliCommand::help;
            return options;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            if (!parse_read_back_option(command.command, args, i, options.read_back, error)) {
                return std::nullopt;
            }
        } else if (paths.size() < command.paths && !arg.empty()) {
            paths.push_back(arg);
        } else {
            set_error(error, "unexpected argument: ", arg);
            return std::nullopt;
        }
    }
    if (paths.size() < command.paths) {
        set_error(error, paths.empty() ? "missing database file after " : "missing folder after ",
                  command.name);
        return std::nullopt;
    }
    options.read_back.database = paths[0];
    if (command.paths > 1) options.read_back.folder = paths[1];
    return options;
}

}  // namespace

JobSettings default_cli_settings() {
    JobSettings settings;
    settings.game_folder = default_game_folder();
    settings.output_folder.assign(1, '.');  // GCC 12 misreports the literal with -Wrestrict
    settings.output_mode = kDefaultOutputMode;
    settings.file_selection = kAllArchives;
    settings.threads = 0;
    return settings;
}

std::string usage_text() {
    std::string text =
        "usage: morvick-cli convert [--game DIR] [--out DIR] [--mode VALUE]\n"
        "                           [--files all|scenario|images] [--threads N]\n"
        "       morvick-cli inspect FILE.pdb [--json]\n"
        "       morvick-cli preview qrv_res.pdb DIR [--alpha auto|on|off] [--threads N]\n"
        "       morvick-cli disasm qrv_sc.pdb\n"
        "       morvick-cli --help | --version\n"
        "\n"
        "Converts the game's sc.mip into qrv_sc.pdb and its res.mip into qrv_res.pdb.\n"
        "  --game DIR     the game's installation folder (default: its folder in the\n"
        "                 default Wine prefix)\n"
        "  --out DIR      the folder that receives the databases (default: .)\n"
        "  --mode VALUE   screen format, by value or by its text (default ";
    text += std::to_string(kDefaultOutputMode.byte());
    text += "):\n";
    for (const OfferedMode& entry : kOfferedModes) text += mode_row(entry);
    text +=
        "  --files WHICH  all (default), scenario or images\n"
        "  --threads N    picture worker threads (default: one per core)\n"
        "Ctrl-C stops the run at the next piece; the database being made then is not\n"
        "written (with --files all, a scenario database already made stays written).\n"
        "Exit status: 0 every database asked for was written, 1 an archive or output\n"
        "failed, 2 usage or refused mode, 130 cancelled before a database was written.\n"
        "\n"
        "Reads a database back:\n"
        "  inspect        the header and record list of any PDB file; for qrv_res.pdb each\n"
        "                 picture's mode, size and compression, for qrv_sc.pdb its code and\n"
        "                 text records (--json: the same as one JSON document)\n"
        "  preview        every picture of qrv_res.pdb as DIR/NNN.png, and all of them on the\n"
        "                 contact sheet DIR/index.png; --alpha: whether the value 0 is\n"
        "                 transparent (auto: when the values or the four corners say so);\n"
        "                 --threads N: threads making the pictures (default: one per core)\n"
        "  disasm         the byte code of qrv_sc.pdb, with its texts in UTF-8\n"
        "Exit status: 0 done, 1 a damaged database or an output not written, 2 usage.\n";
    return text;
}

std::optional<CliOptions> parse_command_line(const std::vector<std::string>& args,
                                             std::string& error) {
    CliOptions options;
    options.settings = default_cli_settings();
    if (args.empty()) {
        set_error(error, "no command given", "");
        return std::nullopt;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        options.command = CliCommand::help;
        return options;
    }
    if (args[0] == "--version" || args[0] == "version") {
        options.command = CliCommand::version;
        return options;
    }
    for (const ReadBackCommand& command : kReadBackCommands) {
        if (args[0] == command.name) return parse_read_back(command, args, options, error);
    }
    if (args[0] != "convert") {
        set_error(error, "unknown command: ", args[0]);
        return std::nullopt;
    }
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& flag = args[i];
        if (flag == "--help" || flag == "-h") {
            options.command = CliCommand::help;
            return options;
        }
        if (i + 1 >= args.size()) {
            set_error(error, "missing value after ", flag);
            return std::nullopt;
        }
        const std::string& value = args[++i];
        if (value.empty()) {
            set_error(error, "empty value after ", flag);
            return std::nullopt;
        }
        if (flag == "--game") {
            options.settings.game_folder = with_trailing_separator(value);
        } else if (flag == "--out") {
            options.settings.output_folder = value;
        } else if (flag == "--mode") {
            std::optional<OutputMode> output_mode = parse_mode(value);
            if (!output_mode) {
                set_error(error, "unknown mode: ", value);
                return std::nullopt;
            }
            options.settings.output_mode = *output_mode;
        } else if (flag == "--files") {
            std::optional<FileSelection> files = parse_files(value);
            if (!files) {
                set_error(error, "unknown file selection: ", value);
                return std::nullopt;
            }
            options.settings.file_selection = *files;
        } else if (flag == "--threads") {
            std::optional<int32_t> threads = parse_int(value);
            if (!threads || *threads < 1 || *threads > 1024) {
                error = "--threads takes a number from 1 to 1024";
                return std::nullopt;
            }
            options.settings.threads = *threads;
        } else {
            set_error(error, "unknown option: ", flag);
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace morvick
