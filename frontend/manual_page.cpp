// The manual page of a program, in the man macros, made from its option table.
#include "frontend/manual_page.h"

#include <algorithm>
#include <cctype>

namespace morvick {

namespace {

// Text as roff shows it: backslashes and minus signs escaped, and a line that would start
// with a control character made plain.
std::string roff(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// Input lines of roff text stay within this many bytes; roff fills them into its own lines.
constexpr size_t kSourceWidth = 80;

bool ends_sentence(std::string_view word) {
    return !word.empty() && (word.back() == '.' || word.back() == '!' || word.back() == '?');
}

// Text as roff input lines of at most kSourceWidth bytes where its words allow, each ending
// with a line break. A line never ends after a word that ends a sentence (roff would put two
// spaces there), and one that would start with a control character is made plain.
std::string text_lines_of(std::string_view text) {
    const std::string escaped = roff(text);
    std::string out;
    std::string_view rest = escaped;
    while (rest.size() > kSourceWidth) {
        size_t cut = std::string_view::npos;
        for (size_t at = rest.find(' '); at != std::string_view::npos && at <= kSourceWidth;
             at = rest.find(' ', at + 1)) {
            if (!ends_sentence(rest.substr(0, at))) cut = at;
        }
        if (cut == std::string_view::npos) break;
        out += rest.substr(0, cut);
        out += '\n';
        rest.remove_prefix(cut + 1);
        if (!rest.empty() && (rest[0] == '.' || rest[0] == '\'')) out += "\\&";
    }
    out += rest;
    return out + "\n";
}

// Paragraphs, one a line in the source, each its own .PP, but for one that comes straight
// after a heading.
std::string paragraphs(std::string_view text, bool after_heading = false) {
    std::string out;
    for (const std::string_view line : text_lines(text)) {
        if (!line.empty()) {
            if (!after_heading) out += ".PP\n";
            out += text_lines_of(line);
            after_heading = false;
        }
    }
    return out;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The value and, when the help does not already say it, the other spelling: "all, 0".
std::string choice_name(const OptionChoice& choice) {
    if (choice.alias.empty() || choice.help.rfind(choice.alias, 0) == 0) return choice.value;
    return choice.value + ", " + choice.alias;
}

// "\fB\-h\fR, \fB\-\-help\fR", with the value: "\fB\-\-game\fR \fIDIR\fR".
std::string option_heading(const OptionDoc& option) {
    std::string text;
    if (option.short_name != 0) {
        text += "\\fB\\-";
        text += option.short_name;
        text += "\\fR, ";
    }
    text += "\\fB\\-\\-" + roff(option.long_name) + "\\fR";
    if (option.kind != ValueKind::none) text += " \\fI" + roff(option.value_name) + "\\fR";
    return text;
}

std::string option_entries(std::span<const OptionDoc> options) {
    std::string out;
    for (const OptionDoc& option : options) {
        out += ".TP\n" + option_heading(option) + "\n" + text_lines_of(option.summary);
        if (option.kind == ValueKind::choice) {
            // A compact list, its second column past the longest of the first.
            size_t width = 0;
            for (const OptionChoice& choice : option.choices) {
                width = std::max(width, choice_name(choice).size() + 2);
            }
            out += ".RS\n.PD 0\n";
            for (const OptionChoice& choice : option.choices) {
                out += ".TP " + std::to_string(width) + "\n\\fB" + roff(choice.value) + "\\fR";
                if (choice_name(choice) != choice.value)
                    out += ", \\fB" + roff(choice.alias) + "\\fR";
                out += '\n';
                out += text_lines_of(choice.help.empty() ? choice.value : choice.help);
            }
            out += ".PD\n.RE\n";
        }
        if (!option.details.empty()) out += ".IP\n" + text_lines_of(option.details);
    }
    return out;
}

// One synopsis line: the name in bold, the operands in italics, the options in brackets.
std::string synopsis(std::string_view name, const std::vector<std::string>& operands,
                     std::span<const OptionDoc> options) {
    std::string out = ".B " + roff(name) + "\n";
    for (const std::string& operand : operands) out += ".I " + roff(operand) + "\n";
    for (const std::string& item : synopsis_items(options)) out += roff(item) + "\n";
    return out;
}

// Entries one a line, "NAME what it means": each a tagged paragraph, its name in bold.
std::string tagged_entries(std::string_view text) {
    std::string out;
    for (const std::string_view line : text_lines(text)) {
        const size_t space = line.find(' ');
        out +=
            ".TP\n.B " + roff(line.substr(0, space)) + "\n" + text_lines_of(line.substr(space + 1));
    }
    return out;
}

// Examples one a line, "COMMAND<tab>what it does": what it does, then the command on a line
// of its own, indented and unfilled.
std::string example_entries(std::string_view text) {
    std::string out;
    bool first = true;
    for (const std::string_view line : text_lines(text)) {
        const size_t tab = line.find('\t');
        out += first ? "" : ".PP\n";
        first = false;
        out += text_lines_of(line.substr(tab + 1));
        out += ".PP\n.RS 4\n.EX\n" + roff(line.substr(0, tab)) + "\n.EE\n.RE\n";
    }
    return out;
}

// Help and version stand alone in a synopsis; the other options go beside the files.
bool stands_alone(const OptionDoc& option) {
    return option.long_name == "help" || option.long_name == "version";
}

}  // namespace

std::string manual_page(const ProgramDoc& program, std::string_view see_also,
                        std::string_view date) {
    std::string out =
        ".\\\" Made from the program's option table; edit the table, not this page.\n";
    out += ".TH " + upper(program.name) + " 1 " + std::string(date) + " \"morvick " +
           roff(program.version) + "\" \"User Commands\"\n";
    out += ".SH NAME\n" + text_lines_of(program.name + " - " + program.title);
    out += ".SH SYNOPSIS\n";
    if (program.commands.empty() && !program.operands.empty()) {
        std::vector<OptionDoc> with_files;
        std::string alone;
        for (const OptionDoc& option : program.options) {
            if (!stands_alone(option)) {
                with_files.push_back(option);
                continue;
            }
            alone +=
                (alone.empty() ? "[\\fB\\-\\-" : " | \\fB\\-\\-") + roff(option.long_name) + "\\fR";
        }
        out += synopsis(program.name, program.operands, with_files);
        out += ".br\n.B " + roff(program.name) + "\n" + alone + "]\n";
    } else if (program.commands.empty()) {
        out += ".B " + roff(program.name) + "\n";
        for (const OptionDoc& option : program.options) {
            out += "[\\fB\\-\\-" + roff(option.long_name) + "\\fR]\n";
        }
    } else {
        bool first = true;
        for (const CommandDoc& command : program.commands) {
            if (!first) out += ".br\n";
            first = false;
            out += synopsis(program.name + " " + command.name, command.operands, command.options);
        }
        for (const OptionDoc& option : program.options) {
            out += ".br\n.B " + roff(program.name) + " \\-\\-" + roff(option.long_name) + "\n";
        }
    }
    out += ".SH DESCRIPTION\n" + paragraphs(program.description, true);
    out += ".SH OPTIONS\n" + option_entries(program.options);
    if (!program.commands.empty()) {
        out += ".SH COMMANDS\n";
        for (const CommandDoc& command : program.commands) {
            out += ".SS " + roff(command.name) + "\n";
            out += paragraphs(command.description, true);
            out += option_entries(command.options);
            out += paragraphs(command.notes);
        }
    }
    out += ".SH \"EXIT STATUS\"\n";
    if (program.commands.empty()) {
        out += tagged_entries(program.exit_status);
    } else {
        for (const CommandDoc& command : program.commands) {
            out += ".SS " + roff(command.name) + "\n" + tagged_entries(command.exit_status);
        }
    }
    if (!program.environment.empty()) {
        out += ".SH ENVIRONMENT\n" + tagged_entries(program.environment);
    }
    if (!program.files.empty()) out += ".SH FILES\n" + tagged_entries(program.files);
    if (!program.notes.empty()) out += ".SH NOTES\n" + paragraphs(program.notes, true);
    if (!program.examples.empty()) out += ".SH EXAMPLES\n" + example_entries(program.examples);
    if (!see_also.empty()) out += ".SH \"SEE ALSO\"\n" + roff(see_also) + "\n";
    return out;
}

}  // namespace morvick
