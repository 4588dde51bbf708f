/*
 * Turns the program's arguments into a CliOptions, and holds the table from which both the parsing
 * and the help are made. Each row of the table pairs the description of an option with the
 * function that stores its checked value, so what is accepted and what is documented come from one
 * place. The table is built once; the help copies its descriptions, and parse_command_line looks
 * up the command in it, has the arguments matched against the descriptions and applies the matches
 * one after another. Matches refer to options by index, so rows and descriptions must keep the
 * same order. A failure comes back as nullopt with its reason in error; nothing is printed here.
 */
#include "cli/command_line.h"

#include "job/conversion_job.h"
#include "job/file_selection.h"
#include "job/output_mode.h"
#include "platform/cpu_count.h"
#include "platform/default_folders.h"

namespace morvick {

namespace {

// One option of a command: what it is, and how its checked value goes into the options.
struct CliOptionRow {
    OptionDoc doc;
    // A plain function pointer accepts only lambdas without captures, so whatever a row needs at
    // this point must come through the three arguments or from constants.
    void (*apply)(CliOptions& options, const OptionDoc& doc, const OptionValue& value);
};

// One command: the command it runs, what it is (its options come from the rows), and how
// its file and folder arguments go into the options.
struct CliCommandRow {
    CliCommand command;
    // Its options list stays empty until the end of command_rows, which fills it from the rows
    // below.
    CommandDoc doc;
    std::vector<CliOptionRow> options;
};

// Choosing help replaces the command set by parse_command, which tests for that after each row it
// applies and then stops.
CliOptionRow help_row() {
    return {help_option(), [](CliOptions& options, const OptionDoc&, const OptionValue&) {
                options.command = CliCommand::help;
            }};
}

// The one rule of --threads, for the conversion and the preview alike.
OptionDoc threads_doc(std::string what) {
    OptionDoc doc;
    doc.long_name = "threads";
    doc.kind = ValueKind::number;
    doc.value_name = "N";
    // As 0 lies below the minimum, it stays free to mean that no number was given, which is how
    // default_cli_settings uses it.
    doc.minimum = 1;
    doc.maximum = kMaxThreads;
    // The limit in the text comes from the same constant as the maximum, so the help follows when
    // the constant changes.
    doc.summary = std::move(what) + ", from 1 to " + std::to_string(kMaxThreads) +
                  " (default: one per core this process may use, at most " +
                  std::to_string(kMaxThreads) + ")";
    return doc;
}

std::vector<CliOptionRow> convert_rows() {
    std::vector<CliOptionRow> rows;
    OptionDoc game;
    game.long_name = "game";
    game.kind = ValueKind::folder;
    game.value_name = "DIR";
    game.summary =
        "the game's installation folder, which holds sc.mip and res.mip (default: where the "
        "game's installer puts it)";
    game.details =
        "On Linux the default is the game's folder in the default Wine prefix, "
        "~/.wine/drive_c/Program Files/hasuro/MOORWREN VASTELIN/; on Windows the game's "
        "folder under the 64-bit or the 32-bit program-files folder, whichever holds sc.mip. "
        "The archives' names are found in any case of their letters (SC.MIP, Res.Mip), as "
        "Windows finds them.";
    // The game folder is stored with a trailing separator, while the output folder below is stored
    // just as it was typed.
    rows.push_back({game, [](CliOptions& options, const OptionDoc&, const OptionValue& value) {
                        options.settings.game_folder = with_trailing_separator(value.text);
                    }});

    OptionDoc out;
    out.long_name = "out";
    out.kind = ValueKind::folder;
    out.value_name = "DIR";
    out.summary =
        "the folder that receives the databases, made with its parents when it does not "
        "exist (default: the current folder)";
    out.details =
        "The folder is made and checked before any conversion starts: when it cannot be made, "
        "or this process may not write into it, the run names it with the system's reason and "
        "ends with exit status 1, nothing converted.";
    rows.push_back({out, [](CliOptions& options, const OptionDoc&, const OptionValue& value) {
                        options.settings.output_folder = value.text;
                    }});

    OptionDoc mode;
    mode.long_name = "mode";
    mode.kind = ValueKind::choice;
    mode.value_name = "VALUE";
    mode.summary = "the screen format, by its value or by the window's text for it (default " +
                   std::to_string(kDefaultOutputMode.byte()) + "):";
    // The choices are added in the order of kOfferedModes, one for each entry, because the
    // function below uses the index of the choice as an index into that table. Leaving out or
    // moving an entry here would select the wrong format. Unsupported formats are listed too, so
    // they get through the parsing and are left for later code to refuse.
    for (const OfferedMode& entry : kOfferedModes) {
        std::string help(entry.text);
        if (!entry.supported) help += " (not supported yet)";
        mode.choices.push_back({std::to_string(entry.value()), std::string(entry.text), help});
    }
    mode.details =
        "A format that is not supported yet is refused with the window's message, and the "
        "exit status is 2.";
    rows.push_back({mode, [](CliOptions& options, const OptionDoc&, const OptionValue& value) {
                        // Relies on the parser having set choice, which holds the position in the
                        // list and not the number typed: the third choice arrives as 2, whatever
                        // its value is.
                        options.settings.output_mode = kOfferedModes[*value.choice].output_mode;
                    }});

    OptionDoc files;
    files.long_name = "files";
    files.kind = ValueKind::choice;
    files.value_name = "WHICH";
    files.summary = "the archives to convert, by name or number:";
    // As with the modes, the choices must match kOfferedFileSelections entry for entry. The word
    // and the number of an entry belong to one choice, so both lead to the same index.
    for (const OfferedFileSelection& entry : kOfferedFileSelections) {
        std::string help(entry.help);
        // The mark follows kDefaultFileSelection, which default_cli_settings also uses, so the
        // help names the default that really applies.
        if (entry.selection == kDefaultFileSelection) help += " (default)";
        files.choices.push_back({std::string(entry.word), std::to_string(entry.value()), help});
    }
    rows.push_back({files, [](CliOptions& options, const OptionDoc&, const OptionValue& value) {
                        options.settings.file_selection =
                            kOfferedFileSelections[*value.choice].selection;
                    }});

    rows.push_back({threads_doc("threads that convert pictures"),
                    [](CliOptions& options, const OptionDoc&, const OptionValue& value) {
                        // The conversion keeps its thread count in the job settings, while the
                        // preview has its own in read_back; the two options share only their
                        // description.
                        options.settings.threads = value.number;
                    }});

    // No value kind or value name is set, and the function ignores the value: the presence of the
    // option is what counts.
    OptionDoc quiet;
    quiet.long_name = "quiet";
    quiet.short_name = 'q';
    quiet.summary =
        "print only failures and refusals: no progress line, no completion message and no "
        "list of the databases written";
    rows.push_back({quiet, [](CliOptions& options, const OptionDoc&, const OptionValue&) {
                        options.quiet = true;
                    }});
    rows.push_back(help_row());
    return rows;
}

// Shared by inspect and disasm, which differ only in the summary. Both set the same flag, so the
// code that runs the command must look at the command to know which document is wanted.
CliOptionRow json_row(std::string summary) {
    OptionDoc doc;
    doc.long_name = "json";
    doc.summary = std::move(summary);
    return {doc, [](CliOptions& options, const OptionDoc&, const OptionValue&) {
                options.read_back.json = true;
            }};
}

std::vector<CliOptionRow> preview_rows() {
    std::vector<CliOptionRow> rows;
    OptionDoc alpha;
    alpha.long_name = "alpha";
    alpha.kind = ValueKind::choice;
    alpha.value_name = "WHEN";
    alpha.summary = "whether the value 0 is transparent:";
    // The order must match the array in the function below: "auto" is choice 0, "on" 1 and "off"
    // 2, so "off" picks the third entry, AlphaChoice::off. A new choice needs its entry at the
    // same place in both lists.
    alpha.choices = {{"auto", "", "when the values or the four corners say so (default)"},
                     {"on", "", "always"},
                     {"off", "", "never"}};
    rows.push_back({alpha, [](CliOptions& options, const OptionDoc&, const OptionValue& value) {
                        const AlphaChoice choices[] = {AlphaChoice::automatic, AlphaChoice::on,
                                                       AlphaChoice::off};
                        options.read_back.alpha = choices[*value.choice];
                    }});
    rows.push_back({threads_doc("threads that make the pictures"),
                    [](CliOptions& options, const OptionDoc&, const OptionValue& value) {
                        options.read_back.threads = value.number;
                    }});
    rows.push_back(help_row());
    return rows;
}

// One text for the three commands that read a database. Each line begins with the status it
// explains, as in the longer text of convert.
const char* const kReadBackExitStatus =
    "0 done\n"
    "1 the file cannot be read, the database is damaged, or an output cannot be written\n"
    "2 a usage error";

// Builds the whole table by value; commands() calls it once and keeps the result. The order of the
// commands here is the order in which the program's description lists them.
std::vector<CliCommandRow> command_rows() {
    std::vector<CliCommandRow> commands;

    // The description starts empty and is filled in field by field, while the rows are complete
    // from the start. Since convert names no operands, any file or folder argument given to it is
    // an error.
    CliCommandRow convert{CliCommand::convert, {}, convert_rows()};
    convert.doc.name = "convert";
    convert.doc.summary = "convert the game's sc.mip and res.mip into qrv_sc.pdb and qrv_res.pdb";
    convert.doc.description =
        "Converts the game's sc.mip into qrv_sc.pdb and its res.mip into qrv_res.pdb, with the "
        "rules and messages of the window. Each message the window shows in a box is printed "
        "on standard error as one line \"morvick: TEXT\", the completion message last; where "
        "the system gave a reason for a failure, the line after it names the file and the "
        "reason. After the completion message each database written is named on a line of "
        "its own with its size. On a terminal a progress line shows the bar, the percent and "
        "the piece being converted.";
    convert.doc.notes =
        "Ctrl-C (or SIGTERM) stops the run at the next piece, and the database being made then "
        "is not written: an earlier file of that name stays as it was. With --files all the "
        "scenario is converted first, so a stop during the images leaves the new qrv_sc.pdb "
        "written.";
    convert.doc.exit_status =
        "0 every database asked for was written\n"
        "1 an archive could not be opened or read, the output folder could not be made or "
        "written, or an output could not be written\n"
        "2 a usage error or a refused mode\n"
        "130 Ctrl-C or SIGTERM stopped the run before every database asked for was written "
        "(one written before the stop stays written)";
    commands.push_back(std::move(convert));

    CliCommandRow inspect{CliCommand::inspect, {}, {}};
    inspect.doc.name = "inspect";
    // The number of names is also the number of arguments that take_operands demands: one here,
    // two for preview. The names themselves are for the help.
    inspect.doc.operands = {"FILE.pdb"};
    inspect.doc.summary = "show the header and the records of any PDB file";
    inspect.doc.description =
        "Shows the header and the record list of any PDB file; for qrv_res.pdb each picture's "
        "mode, size and compression, for qrv_sc.pdb its code and text records.\n"
        "The file is read once, front to back: FILE.pdb may be a FIFO, or - for the standard "
        "input.";
    inspect.options.push_back(
        json_row("one JSON document instead of the text (its shape: inspect.md and "
                 "inspect.schema.json of the documentation)"));
    inspect.options.push_back(help_row());
    inspect.doc.exit_status = kReadBackExitStatus;
    commands.push_back(std::move(inspect));

    CliCommandRow preview{CliCommand::preview, {}, preview_rows()};
    preview.doc.name = "preview";
    preview.doc.operands = {"qrv_res.pdb", "DIR"};
    preview.doc.summary = "write every picture of qrv_res.pdb as PNG, with a contact sheet";
    preview.doc.description =
        "Writes every picture of qrv_res.pdb as the handheld shows it into DIR/NNN.png, and all "
        "of them on the contact sheet DIR/index.png, with a title line. qrv_res.pdb may be - "
        "for the standard input.";
    preview.doc.exit_status = kReadBackExitStatus;
    commands.push_back(std::move(preview));

    CliCommandRow disasm{CliCommand::disasm, {}, {}};
    disasm.doc.name = "disasm";
    disasm.doc.operands = {"qrv_sc.pdb"};
    disasm.doc.summary = "list the byte code of qrv_sc.pdb with its texts in UTF-8";
    disasm.doc.description =
        "Lists the byte code of qrv_sc.pdb, one instruction a line, with its texts in UTF-8. "
        "qrv_sc.pdb may be - for the standard input.";
    disasm.options.push_back(json_row(
        "one JSON document with an object for each instruction instead of the listing (its "
        "shape: inspect.md and disasm.schema.json of the documentation)"));
    disasm.options.push_back(help_row());
    disasm.doc.exit_status = kReadBackExitStatus;
    commands.push_back(std::move(disasm));

    // This must come after all rows are in place. It makes doc.options[i] the description of
    // options[i], the match on which parse_command depends; a row added later would be unknown to
    // the parser and missing from the help.
    for (CliCommandRow& command : commands) {
        for (const CliOptionRow& row : command.options) command.doc.options.push_back(row.doc);
    }
    return commands;
}

const std::vector<CliCommandRow>& commands() {
    // Built on the first call and kept until the program ends, so the pointers that find_command
    // returns stay valid. The language makes this initialisation happen once even when several
    // threads call it.
    static const std::vector<CliCommandRow> rows = command_rows();
    return rows;
}

ProgramDoc program_doc() {
    ProgramDoc program;
    program.name = "morvick-cli";
    program.title = "convert a visual novel's data into handheld databases, and read them back";
    program.version = MORVICK_VERSION;
    program.description =
        "morvick-cli converts the data of an installed Windows copy of the visual novel "
        "\"MOORWREN VASTELIN\" into the two Palm OS record databases that the handheld player "
        "of the same game reads, and reads such databases back.";
    // parse_command_line takes any global option other than help to mean version, so a third
    // option here would need a case of its own there.
    program.options = {help_option(), version_option()};
    // The descriptions are copied with their option lists already filled, since commands() returns
    // only the finished table.
    for (const CliCommandRow& command : commands()) program.commands.push_back(command.doc);
    program.environment =
        "HOME the default game folder of convert is the game's folder in the Wine prefix "
        "under it, $HOME/.wine/drive_c/Program Files/hasuro/MOORWREN VASTELIN/\n"
        "TERM unset, empty or dumb: the progress line of convert is redrawn without escape "
        "sequences\n"
        "COLUMNS not read: the progress line fits the width that the terminal itself reports";
    // Each example is a command line, a tab and its explanation, and a newline parts it from the
    // next.
    program.examples =
        "morvick-sample-game sample\tWrites a synthetic game to try the conversions on:\n"
        "morvick-cli convert --game sample --out palm --mode 144\tConverts it into "
        "palm/qrv_sc.pdb and palm/qrv_res.pdb for a 320x320 screen in 8-bit colour:\n"
        "morvick-cli inspect --json palm/qrv_res.pdb\tShows every picture's mode, size and "
        "compression as one JSON document:\n"
        "morvick-cli preview palm/qrv_res.pdb pictures\tWrites the pictures as the handheld "
        "shows them, with the contact sheet pictures/index.png:\n"
        "morvick-cli disasm palm/qrv_sc.pdb | less\tLists the script's byte code:";
    return program;
}

// The name must match in full and in the same letter case: "Convert" or "conv" finds nothing and
// gives null.
const CliCommandRow* find_command(std::string_view name) {
    for (const CliCommandRow& command : commands()) {
        if (command.doc.name == name) return &command;
    }
    return nullptr;
}

// Assigned piecewise: GCC 12 misreports concatenations of literals with -Wrestrict.
void set_error(std::string& error, std::string_view what, std::string_view value) {
    // Replaces whatever the string held before, so an error of an earlier call cannot show
    // through. Messages without a value pass an empty one.
    error.assign(what);
    error.append(value);
}

// The file and folder arguments of a command: exactly as many as it names.
bool take_operands(const CliCommandRow& command, const std::vector<std::string>& operands,
                   CliOptions& options, std::string& error) {
    const std::vector<std::string>& wanted = command.doc.operands;
    // The first argument too many stands at index wanted.size(). For "inspect a.pdb b.pdb" one is
    // wanted, so the message names operands[1], b.pdb.
    if (operands.size() > wanted.size()) {
        set_error(error, "unexpected argument: ", operands[wanted.size()]);
        return false;
    }
    // Without any operand the database file is missing. With one operand too few can only mean
    // preview, the one command that wants two, so the folder is missing. A command with a third
    // operand would need another message.
    if (operands.size() < wanted.size()) {
        set_error(error,
                  operands.empty() ? "missing database file after " : "missing folder after ",
                  command.doc.name);
        return false;
    }
    // A quoted shell variable that is unset arrives as an empty argument; it passes the count
    // above and has to be caught here.
    for (const std::string& operand : operands) {
        if (operand.empty()) {
            set_error(error, "an empty argument is not a file name", "");
            return false;
        }
    }
    // The operands are told apart by position alone. For convert there are none, and both fields
    // keep their defaults.
    if (!operands.empty()) options.read_back.database = operands[0];
    if (operands.size() > 1) options.read_back.folder = operands[1];
    return true;
}

std::optional<CliOptions> parse_command(const CliCommandRow& command,
                                        const std::vector<std::string>& args, CliOptions options,
                                        std::string& error) {
    // Set before the options are applied, because the help option overwrites it.
    options.command = command.command;
    // The first argument is the command's own name and is skipped. There must be one, which the
    // caller ensures by having found the command through it.
    const std::optional<ParsedArguments> parsed =
        parse_arguments(command.doc.options, std::span<const std::string>(args).subspan(1), error);
    if (!parsed) return std::nullopt;
    for (const OptionMatch& match : parsed->options) {
        // The index counts the entries of doc.options, which were copied from these rows in order,
        // so it fits the rows as well.
        const CliOptionRow& row = command.options[match.option];
        row.apply(options, row.doc, match.value);
        // Help ends the work before the operands are checked, so "preview --help" succeeds without
        // a file or folder. The arguments were already parsed as a whole, however, so an error
        // found there is reported even when help was asked for.
        if (options.command == CliCommand::help) {
            options.help_topic = command.doc.name;
            return options;
        }
    }
    if (!take_operands(command, parsed->operands, options, error)) return std::nullopt;
    return options;
}

}  // namespace

JobSettings default_cli_settings() {
    JobSettings settings;
    settings.game_folder = default_game_folder();
    settings.output_folder.assign(1, '.');  // GCC 12 misreports the literal with -Wrestrict
    settings.output_mode = kDefaultOutputMode;
    settings.file_selection = kDefaultFileSelection;
    // No number chosen. The values that --threads accepts start at 1, so this cannot be confused
    // with a request of the user.
    settings.threads = 0;
    return settings;
}

// The description is built once and returned by reference, which stays valid for the rest of the
// run.
const ProgramDoc& cli_program_doc() {
    static const ProgramDoc program = program_doc();
    return program;
}

// An empty or unknown topic gives the help of the whole program. Topics from parse_command_line
// are either empty or the name of a command in the table.
std::string help_text(std::string_view topic) {
    const ProgramDoc& program = cli_program_doc();
    for (const CommandDoc& command : program.commands) {
        if (command.name == topic) return command_help(program, command);
    }
    return program_help(program);
}

std::optional<CliOptions> parse_command_line(const std::vector<std::string>& args,
                                             std::string& error) {
    CliOptions options;
    // The defaults go in first, so the options given later replace only their own fields.
    options.settings = default_cli_settings();
    if (args.empty()) {
        set_error(error, "no command given", "");
        return std::nullopt;
    }
    const std::string& first = args[0];
    // Only the first argument is looked up as a command. Everything after it, options included, is
    // then judged by that command's own rows.
    if (const CliCommandRow* command = find_command(first)) {
        return parse_command(*command, args, std::move(options), error);
    }
    // The words help and version stand for the options; help takes a command's name.
    if (first == "help" || first == "version") {
        // The number of arguments allowed after the word. "help convert x" has three arguments
        // where two are allowed, so the message names args[2]; "version x" has two where one is
        // allowed, so it names args[1].
        const size_t operands = first == "help" ? 1 : 0;
        if (args.size() > operands + 1) {
            set_error(error, "unexpected argument: ", args[operands + 1]);
            return std::nullopt;
        }
        options.command = first == "help" ? CliCommand::help : CliCommand::version;
        // Only help can get here with a second argument, as version was refused above. An unknown
        // command is an error here and does not fall back to the general help.
        if (args.size() > 1) {
            if (!find_command(args[1])) {
                set_error(error, "unknown command: ", args[1]);
                return std::nullopt;
            }
            options.help_topic = args[1];
        }
        return options;
    }
    const std::vector<OptionDoc>& global = cli_program_doc().options;
    const std::optional<ParsedArguments> parsed = parse_arguments(global, args, error);
    if (!parsed) return std::nullopt;
    if (!parsed->operands.empty()) {
        const std::string& operand = parsed->operands[0];
        // The same leftover word is reported in two ways: "foo" alone is the first argument and so
        // an unknown command, while in "--version foo" it follows an option and is an unexpected
        // argument.
        set_error(error, operand == first ? "unknown command: " : "unexpected argument: ", operand);
        return std::nullopt;
    }
    if (parsed->options.empty()) {
        set_error(error, "no command given", "");
        return std::nullopt;
    }
    // With several global options the first one matched decides, and the others have no effect.
    const bool help = is_help_option(global[parsed->options.front().option]);
    options.command = help ? CliCommand::help : CliCommand::version;
    return options;
}

// The hint points to a command's own help only when the first argument names a command, so a
// mistyped command leads to the general help.
std::string try_help_text(const std::vector<std::string>& args) {
    const bool in_command = !args.empty() && find_command(args[0]) != nullptr;
    // The view refers to the text inside args, which outlives the call, so nothing is copied for
    // it.
    return try_help_line(cli_program_doc(), in_command ? std::string_view(args[0]) : "");
}

}  // namespace morvick
