#include "cli/command_line.h"

#include <charconv>

#include "platform/default_folders.h"
#include "frontend/selector_entries.h"

namespace morvick {

const char* const kUsageText =
    "usage: morvick-cli convert [--game DIR] [--out DIR] [--mode VALUE]\n"
    "                           [--files all|scenario|images] [--threads N]\n"
    "       morvick-cli --help | --version\n"
    "\n"
    "Converts the game's sc.mip into qrv_sc.pdb and its res.mip into qrv_res.pdb.\n"
    "  --game DIR     the game's installation folder (default: its folder in the\n"
    "                 default Wine prefix)\n"
    "  --out DIR      the folder that receives the databases (default: .)\n"
    "  --mode VALUE   screen format, by value or by its text (default 16):\n"
    "                   0    160x160 , 4bpp(monochrome)\n"
    "                   16   160x160 , 8bpp(color)\n"
    "                   32   160x160 , 16bpp(color)\n"
    "                   128  320x320 , 4bpp(monochrome)\n"
    "                   144  320x320 , 8bpp(color)\n"
    "                   160  320x320 , 16bpp(color)      (not supported yet)\n"
    "                   192  240x320 , 4bpp(monochrome)  (not supported yet)\n"
    "  --files WHICH  all (default), scenario or images\n"
    "  --threads N    picture worker threads (default: one per core)\n"
    "Ctrl-C stops the run at the next piece; nothing is written then.\n"
    "Exit status: 0 done, 1 an archive or output failed, 2 usage or refused mode,\n"
    "130 cancelled.\n";

namespace {

std::optional<int32_t> parse_int(const std::string& text) {
    int32_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::optional<int32_t> parse_mode(const std::string& text) {
    for (const SelectorEntry& entry : kResolutionEntries) {
        if (text == entry.text) return entry.value;
    }
    if (std::optional<int32_t> value = parse_int(text)) {
        for (const SelectorEntry& entry : kResolutionEntries) {
            if (*value == entry.value) return value;
        }
    }
    return std::nullopt;
}

std::optional<int32_t> parse_files(const std::string& text) {
    if (text == "all" || text == "0") return 0;
    if (text == "scenario" || text == "1") return 1;
    if (text == "images" || text == "2") return 2;
    return std::nullopt;
}

// Assigned piecewise: GCC 12 misreports concatenations of literals with -Wrestrict.
void set_error(std::string& error, std::string_view what, std::string_view value) {
    error.assign(what);
    error.append(value);
}

}  // namespace

std::optional<CliOptions> parse_command_line(const std::vector<std::string>& args,
                                             std::string& error) {
    CliOptions options;
    options.game_folder = default_game_folder();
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
            options.game_folder = with_trailing_separator(value);
        } else if (flag == "--out") {
            options.output_folder = value;
        } else if (flag == "--mode") {
            std::optional<int32_t> mode = parse_mode(value);
            if (!mode) {
                set_error(error, "unknown mode: ", value);
                return std::nullopt;
            }
            options.output_mode = *mode;
        } else if (flag == "--files") {
            std::optional<int32_t> files = parse_files(value);
            if (!files) {
                set_error(error, "unknown file selection: ", value);
                return std::nullopt;
            }
            options.file_selection = *files;
        } else if (flag == "--threads") {
            std::optional<int32_t> threads = parse_int(value);
            if (!threads || *threads < 1 || *threads > 1024) {
                error = "--threads takes a number from 1 to 1024";
                return std::nullopt;
            }
            options.threads = *threads;
        } else {
            set_error(error, "unknown option: ", flag);
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace morvick
