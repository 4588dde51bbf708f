// The --help texts, made from the option table.
#include <algorithm>

#include "frontend/option_table.h"

namespace morvick {

namespace {

// Counted in bytes and inclusive: a line of exactly 80 still fits, since the wrapping code breaks
// only above this.
constexpr size_t kWidth = 80;
constexpr size_t kHelpColumn = 20;  // where an option's help starts
constexpr size_t kChoiceIndent = kHelpColumn + 2;
// Up to this many choices are spelt out in a synopsis ("all|scenario|images").
constexpr size_t kChoicesInSynopsis = 3;

std::string spaces(size_t count) {
    return std::string(count, ' ');
}

// The line of the options' left column, padded to the help column, or on a line of its own
// when it is too long.
std::string option_entry(const OptionDoc& option) {
    // Up to 18 bytes stay on the help's line, so at least two spaces part them from it. "  -h,
    // --help" is 12 long and gets 8 more. The test also keeps the unsigned subtraction below from
    // wrapping round. For longer text, wrap_text ends the line and the added spaces start the next
    // one at the help column.
    std::string left = "  " + option_names(option);
    if (option.kind != ValueKind::none) left += " " + option.value_name;
    if (left.size() + 2 > kHelpColumn) return wrap_text(left, kWidth, 0, 0) + spaces(kHelpColumn);
    return left + spaces(kHelpColumn - left.size());
}

// What a choice row shows first: the value and, when the help does not already say it, the
// other spelling.
std::string choice_name(const OptionChoice& choice) {
    // rfind from position 0 can match only at the start, so this asks whether the help begins with
    // the alias.
    if (choice.alias.empty() || choice.help.rfind(choice.alias, 0) == 0) return choice.value;
    return choice.value + ", " + choice.alias;
}

// The text wrapped as if it started at column, without the spaces before it: for the rest of
// a line whose start is already written.
std::string hanging(std::string_view text, size_t column) {
    // wrap_text writes column spaces first even for an empty text, so the cut always removes
    // exactly those, and the line break at the end stays.
    return wrap_text(text, kWidth, column, column).substr(column);
}

std::string option_lines(const OptionDoc& option) {
    std::string text = option_entry(option) + hanging(option.summary, kHelpColumn);
    if (option.kind != ValueKind::choice) return text;
    // A first pass finds the widest name so that the helps line up. With names of 3 and 8 bytes,
    // column is 10 and both helps start at 22 + 10 = 32. Both passes must take the name from
    // choice_name, or column - name.size() could go below zero.
    size_t column = 0;
    for (const OptionChoice& choice : option.choices) {
        column = std::max(column, choice_name(choice).size() + 2);
    }
    for (const OptionChoice& choice : option.choices) {
        const std::string name = choice_name(choice);
        // Ends the row right after the name, so no padding trails it.
        if (choice.help.empty()) {
            text += spaces(kChoiceIndent) + name + "\n";
            continue;
        }
        text += spaces(kChoiceIndent) + name + spaces(column - name.size());
        text += hanging(choice.help, kChoiceIndent + column);
    }
    return text;
}

// "usage: NAME ITEMS", the items wrapped under the first one.
std::string synopsis_line(std::string_view lead, const std::vector<std::string>& items) {
    std::string text(lead);
    const size_t indent = lead.size();
    size_t column = indent;
    for (const std::string& item : items) {
        // An item is never split. The second condition keeps an item too long for any line from
        // leaving an empty line before it. After a lead of 26 bytes, an item of 53 still fits: 26
        // + 1 + 53 = 80.
        if (column + 1 + item.size() > kWidth && column > indent) {
            text += '\n';
            text += spaces(indent);
            column = indent;
        }
        // The space stands before the item on continuation lines too, which puts it directly under
        // the first item.
        text += " " + item;
        column += 1 + item.size();
    }
    return text + "\n";
}

std::vector<std::string> command_items(const CommandDoc& command) {
    std::vector<std::string> items = command.operands;
    for (const std::string& item : synopsis_items(command.options)) items.push_back(item);
    return items;
}

// Paragraphs, one a line in the source, each wrapped.
std::string paragraphs(std::string_view text) {
    std::string out;
    // An empty line in the source comes out as a blank line, while an empty text gives nothing at
    // all. Callers therefore test the notes before adding a blank line ahead of them.
    for (const std::string_view line : text_lines(text)) {
        out += wrap_text(line, kWidth, 0, 0);
    }
    return out;
}

// "Exit status:" and one line per status, the status's words wrapped beside its number.
std::string exit_status_lines(std::string_view text) {
    if (text.empty()) return "";
    std::string out = "\nExit status:\n";
    for (const std::string_view line : text_lines(text)) {
        // The first space parts the number from its words: "0 done" gives the lead "  0" and 4
        // spaces, 7 bytes, and further lines of the words hang under that column. A code of five
        // or more bytes gets a single space, which also avoids a negative count.
        const size_t space = line.find(' ');
        const std::string code(line.substr(0, space));
        const std::string lead = "  " + code + spaces(code.size() < 5 ? 5 - code.size() : 1);
        out += lead + hanging(line.substr(space + 1), lead.size());
    }
    return out;
}

std::string options_block(std::span<const OptionDoc> options) {
    std::string text = "\nOptions:\n";
    for (const OptionDoc& option : options) text += option_lines(option);
    return text;
}

}  // namespace

std::string option_names(const OptionDoc& option) {
    std::string names;
    if (option.short_name != 0) {
        names += '-';
        names += option.short_name;
        names += ", ";
    }
    return names + "--" + option.long_name;
}

std::string choice_list(const OptionDoc& option) {
    std::string text;
    for (size_t i = 0; i < option.choices.size(); ++i) {
        // The last value is tested first, so two values give "a or b" and one value stands alone
        // without a joiner.
        if (i > 0) text += i + 1 == option.choices.size() ? " or " : ", ";
        text += option.choices[i].value;
    }
    return text;
}

std::vector<std::string> synopsis_items(std::span<const OptionDoc> options) {
    std::vector<std::string> items;
    for (const OptionDoc& option : options) {
        // Left out here because program_help writes the help option on a synopsis line of its own.
        if (is_help_option(option)) continue;
        std::string item = "[--" + option.long_name;
        // From a fourth choice on, the item shows value_name instead, as for the other kinds that
        // take a value.
        if (option.kind == ValueKind::choice && option.choices.size() <= kChoicesInSynopsis) {
            item += ' ';
            for (size_t i = 0; i < option.choices.size(); ++i) {
                if (i > 0) item += '|';
                item += option.choices[i].value;
            }
        } else if (option.kind != ValueKind::none) {
            item += " " + option.value_name;
        }
        items.push_back(item + "]");
    }
    return items;
}

// The kind stays none, so the option takes no value. The long name must match the one
// is_help_option compares, which looks at nothing else.
OptionDoc help_option(std::string summary) {
    OptionDoc doc;
    doc.long_name = "help";
    doc.short_name = 'h';
    doc.summary = std::move(summary);
    return doc;
}

bool is_help_option(const OptionDoc& option) {
    return option.long_name == "help";
}

OptionDoc version_option(std::string summary) {
    OptionDoc doc;
    doc.long_name = "version";
    doc.short_name = 'V';
    doc.summary = std::move(summary);
    return doc;
}

// The views point into the caller's text, which must outlive them. "a\n\nb" gives three lines, the
// middle one empty; "a\n" gives one.
std::vector<std::string_view> text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Fills each line greedily and breaks only at spaces; a run of spaces counts as one. column >
// line_start means the line already holds a word, so a word too long for the width goes whole on a
// line of its own. With width 10 and no indents, "alpha beta gamma" breaks before "gamma", as
// "alpha beta" takes exactly 10.
std::string wrap_text(std::string_view text, size_t width, size_t first_indent, size_t indent) {
    std::string out = spaces(first_indent);
    size_t column = first_indent;
    size_t line_start = first_indent;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        if (column > line_start && column + 1 + word.size() > width) {
            out += '\n';
            out += spaces(indent);
            column = line_start = indent;
        } else if (column > line_start) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
    }
    return out + "\n";
}

// The synopsis has three shapes: files with options, options alone, or one line per command. A
// program without commands returns early with its exit statuses; one with commands leaves those to
// command_help.
std::string program_help(const ProgramDoc& program) {
    std::string text;
    if (program.commands.empty() && !program.operands.empty()) {
        // Its files and options, then its help and version alone.
        std::vector<std::string> items = program.operands;
        std::vector<OptionDoc> with_files;
        std::string alone;
        for (const OptionDoc& option : program.options) {
            if (is_help_option(option) || option.long_name == "version") {
                alone += (alone.empty() ? "--" : " | --") + option.long_name;
            } else {
                with_files.push_back(option);
            }
        }
        for (const std::string& item : synopsis_items(with_files)) items.push_back(item);
        text += synopsis_line("usage: " + program.name, items);
        // Seven spaces, the width of "usage: ", put the program's name under the one above.
        text += "       " + program.name + " " + alone + "\n";
    } else if (program.commands.empty()) {
        std::string choices;
        for (const OptionDoc& option : program.options) {
            choices += (choices.empty() ? "[--" : " | --") + option.long_name;
        }
        // Passed as a single item, so the bracketed alternatives are never broken across lines.
        text += synopsis_line("usage: " + program.name, {choices + "]"});
    }
    if (program.commands.empty()) {
        text += '\n';
        text += paragraphs(program.description);
        text += options_block(program.options);
        if (!program.notes.empty()) text += '\n';
        text += paragraphs(program.notes);
        return text + exit_status_lines(program.exit_status);
    }
    std::string lead = "usage:";
    for (const CommandDoc& command : program.commands) {
        text +=
            synopsis_line(lead + " " + program.name + " " + command.name, command_items(command));
        // Six spaces replace "usage:" from the second line on, and the line of global options
        // after the loop uses them too.
        lead = "      ";
    }
    std::string global;
    for (const OptionDoc& option : program.options) {
        global += (global.empty() ? "--" : " | --") + option.long_name;
    }
    text += lead + " " + program.name + " " + global + "\n";
    text += '\n';
    text += paragraphs(program.description);
    text += "\nCommands:\n";
    size_t column = 0;
    for (const CommandDoc& command : program.commands) {
        // Two spaces before the name and at least two after it: if "inspect" is the longest,
        // column is 11 and the padding 11 - 2 - 7 = 2.
        column = std::max(column, command.name.size() + 4);
    }
    for (const CommandDoc& command : program.commands) {
        text += "  " + command.name + spaces(column - 2 - command.name.size());
        text += hanging(command.summary, column);
    }
    text += options_block(program.options);
    text += "\nRun '" + program.name + " COMMAND --help' for the options of a command.\n";
    if (!program.notes.empty()) text += '\n';
    text += paragraphs(program.notes);
    return text;
}

// Builds its synopsis from command_items just as program_help does, so both show the same usage
// for a command.
std::string command_help(const ProgramDoc& program, const CommandDoc& command) {
    std::string text =
        synopsis_line("usage: " + program.name + " " + command.name, command_items(command));
    text += '\n';
    text += paragraphs(command.description);
    text += options_block(command.options);
    if (!command.notes.empty()) text += '\n';
    text += paragraphs(command.notes);
    return text + exit_status_lines(command.exit_status);
}

// An empty command points the user to the program's own help.
std::string try_help_line(const ProgramDoc& program, std::string_view command) {
    std::string text = "Try '" + program.name;
    if (!command.empty()) {
        text += ' ';
        text += command;
    }
    return text + " --help'.\n";
}

}  // namespace morvick
