/*
 * Keeps the window program's options in one table, so that the help and the argument matching
 * cannot disagree. window_program_doc copies each row's description into the ProgramDoc beside its
 * fixed texts, while window_start compares the arguments with the same rows and returns the
 * matching row's start. No state is shared: each call builds the table anew.
 */
#include "frontend/window_options.h"

namespace morvick {

namespace {

// The window's options, each with what it asks for.
struct WindowOptionRow {
    OptionDoc doc;
    WindowStart start;
};

std::vector<WindowOptionRow> window_option_rows() {
    return {{help_option("show this help and exit, without opening the window"), WindowStart::help},
            {version_option("show the version and exit, without opening the window"),
             WindowStart::version}};
}

bool names(const OptionDoc& option, const std::string& arg) {
    // A dash and one character is compared with the short name alone. A short_name of 0 means
    // there is none, and the argument then fails the size test below.
    if (arg.size() == 2 && arg[0] == '-' && option.short_name != 0)
        return arg[1] == option.short_name;
    // The whole remainder must equal the long name, so --hel and --help=1 do not match --help.
    return arg.size() > 2 && arg.compare(0, 2, "--") == 0 && arg.substr(2) == option.long_name;
}

}  // namespace

ProgramDoc window_program_doc(std::string version) {
    ProgramDoc program;
    program.name = "morvick";
    program.title = "the desktop window that converts a visual novel's data for a handheld";
    program.version = std::move(version);
    program.description =
        "morvick opens the \"PalmQRV converter\" window, which converts the data of an "
        "installed Windows copy of the visual novel \"MOORWREN VASTELIN\" into the two Palm OS "
        "record databases that the handheld player of the same game reads: the game folder "
        "and the output folder with their browse buttons, the screen format and the archives "
        "to convert, the start/stop button, a status line and the progress in tenths of a "
        "percent.";
    for (const WindowOptionRow& row : window_option_rows()) program.options.push_back(row.doc);
    program.notes =
        "Every other argument is ignored: each start begins from the dialog's defaults, and "
        "nothing is saved between runs. morvick-cli(1) runs the same conversion from the "
        "command line.";
    program.exit_status =
        "0 the window was closed, or the help or version was shown\n"
        "1 no display could be opened (morvick-cli converts without one)";
    program.environment =
        "HOME the output folder a run starts with, when the program's own folder is a "
        "system's program folder or cannot be written; the default game folder is the "
        "game's folder in the Wine prefix under it";
    return program;
}

WindowStart window_start(const std::vector<std::string>& args) {
    const std::vector<WindowOptionRow> rows = window_option_rows();
    for (const std::string& arg : args) {
        // Nothing after a bare -- is looked at, so "-- --help" opens the window.
        if (arg == "--") break;
        for (const WindowOptionRow& row : rows) {
            // Arguments are the outer loop, so their order decides and not the table's: "-x
            // --version --help" passes over -x and gives version.
            if (names(row.doc, arg)) return row.start;
        }
    }
    return WindowStart::open_window;
}

}  // namespace morvick
