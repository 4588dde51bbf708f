// Completion scripts for bash, zsh and fish, made from a program's option table: the commands,
// each command's options, the values of an option with a list of them, folders for a folder,
// files for the file arguments.
#include "frontend/shell_completions.h"

#include <optional>

namespace morvick {

namespace {

// The name as a shell function name: "morvick-cli" becomes "morvick_cli".
std::string function_name(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c == '-') c = '_';
    }
    return out;
}

// Text inside single quotes of any of the three shells.
std::string single_quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::string words(const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& word : list) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

std::vector<std::string> choice_values(const OptionDoc& option) {
    std::vector<std::string> values;
    for (const OptionChoice& choice : option.choices) values.push_back(choice.value);
    return values;
}

// A file argument names its file's kind ("qrv_res.pdb"); a folder argument does not ("DIR").
bool is_folder_operand(std::string_view operand) {
    return operand.find('.') == std::string_view::npos;
}

// The options of every command that take a value, once each: a word after one of them is its
// value, not a file argument.
std::vector<std::string> value_option_words(const ProgramDoc& program) {
    std::vector<std::string> list;
    for (const CommandDoc& command : program.commands) {
        for (const OptionDoc& option : command.options) {
            const std::string word = "--" + option.long_name;
            if (option.kind == ValueKind::none) continue;
            bool listed = false;
            for (const std::string& seen : list) listed = listed || seen == word;
            if (!listed) list.push_back(word);
        }
    }
    return list;
}

// The index of the first folder among a command's file arguments, if it has one.
std::optional<size_t> folder_operand(const CommandDoc& command) {
    for (size_t i = 0; i < command.operands.size(); ++i) {
        if (is_folder_operand(command.operands[i])) return i;
    }
    return std::nullopt;
}

// "value\t\"what it means\"" for each choice, in the table's order: the words of fish's -a, with
// each value's description.
std::string fish_described_choices(const OptionDoc& option) {
    std::string out;
    for (const OptionChoice& choice : option.choices) {
        if (!out.empty()) out += ' ';
        out += choice.value + "\\t\"";
        for (const char c : choice.help.empty() ? choice.value : choice.help) {
            if (c == '"' || c == '\\' || c == '$') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out;
}

std::vector<std::string> option_words(std::span<const OptionDoc> options) {
    std::vector<std::string> list;
    for (const OptionDoc& option : options) {
        list.push_back("--" + option.long_name);
        if (option.short_name != 0) list.push_back(std::string("-") + option.short_name);
    }
    return list;
}

// The bash lines that complete the value of one option, given as $option.
std::string bash_value_cases(std::span<const OptionDoc> options) {
    std::string out;
    for (const OptionDoc& option : options) {
        if (option.kind == ValueKind::none) continue;
        out += "            --" + option.long_name + ")\n";
        if (option.kind == ValueKind::choice) {
            // The values in the table's order, not sorted.
            out += "                compopt -o nosort 2>/dev/null\n";
            out += "                COMPREPLY=($(compgen -W " +
                   single_quoted(words(choice_values(option))) + " -- \"$cur\"))\n";
        } else if (option.kind == ValueKind::folder) {
            out += "                compopt -o filenames 2>/dev/null\n";
            out += "                COMPREPLY=($(compgen -d -- \"$cur\"))\n";
        }
        out += "                return ;;\n";
    }
    return out;
}

// Help and version: they end the command line, and the program also takes their names in place
// of a command ("morvick-cli help convert").
bool is_help_or_version(const OptionDoc& option) {
    return option.long_name == "help" || option.long_name == "version";
}

// The words a program takes in place of a command: the names of its help and version options.
std::vector<std::string> word_commands(const ProgramDoc& program) {
    std::vector<std::string> names;
    for (const OptionDoc& option : program.options)
        if (is_help_or_version(option)) names.push_back(option.long_name);
    return names;
}

// The description in a zsh _arguments entry: the brackets and colons it gives meaning to,
// escaped.
std::string zsh_description(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '[' || c == ']' || c == ':' || c == '\\') out += '\\';
        out += c;
    }
    // A trailing colon only leads into a list shown elsewhere.
    while (!out.empty() && (out.back() == ':' || out.back() == '\\')) out.pop_back();
    return out;
}

// The action that offers an option's values in the table's order, each with what it means
// (a refused screen format says so): an array for _describe, its colons escaped from the
// _arguments entry that holds it.
std::string zsh_choice_action(const OptionDoc& option) {
    std::string out = "{local -a values; values=(";
    for (size_t i = 0; i < option.choices.size(); ++i) {
        const OptionChoice& choice = option.choices[i];
        if (i != 0) out += ' ';
        out += '"' + choice.value + "\\:";
        for (const char c : choice.help.empty() ? choice.value : choice.help) {
            if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
            if (c == ':') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "); _describe -V -t values " + option.value_name + " values}";
}

// The _arguments entries of the options, one a line.
std::string zsh_option_entries(std::span<const OptionDoc> options) {
    std::string out;
    for (const OptionDoc& option : options) {
        std::string action;
        if (option.kind == ValueKind::choice) {
            action = ":" + option.value_name + ":" + zsh_choice_action(option);
        } else if (option.kind == ValueKind::folder) {
            action = ":" + option.value_name + ":_directories";
        } else if (option.kind != ValueKind::none) {
            action = ":" + option.value_name + ":";
        }
        const std::string equals = option.kind == ValueKind::none ? "" : "=";
        // Help and version end the command line: nothing else is offered after them.
        const std::string exclusive = is_help_or_version(option) ? "(- *)" : "";
        std::string description(1, '[');
        description += zsh_description(option.summary);
        description += ']';
        if (option.short_name != 0) {
            out += "        " + single_quoted(exclusive + "-" + option.short_name + description) +
                   " \\\n";
        }
        out += "        " +
               single_quoted(exclusive + "--" + option.long_name + equals + description + action) +
               " \\\n";
    }
    return out;
}

}  // namespace

std::string bash_completion(const ProgramDoc& program) {
    const std::string function = "_" + function_name(program.name);
    std::vector<std::string> first = option_words(program.options);
    for (const CommandDoc& command : program.commands) first.push_back(command.name);
    for (const std::string& word : word_commands(program)) first.push_back(word);

    std::string out = "# bash completion for " + program.name + ", made from its option table.\n";
    // How many file arguments stand before the word being completed: the words after the
    // command that are neither options nor an option's value.
    out += "# The file arguments before the word being completed.\n";
    out += function + "_operands() {\n    local i n=0\n";
    out += "    for ((i = 2; i < COMP_CWORD; i++)); do\n        case ${COMP_WORDS[i]} in\n";
    std::string value_options;
    for (const std::string& word : value_option_words(program)) {
        if (!value_options.empty()) value_options += '|';
        value_options += word;
    }
    if (!value_options.empty()) {
        out += "        " + value_options +
               ")\n            ((i++))\n            [[ ${COMP_WORDS[i]} == = ]] && ((i++)) ;;\n";
    }
    out += "        -* | =) ;;\n        *) ((n++)) ;;\n        esac\n    done\n    echo $n\n}\n";
    out += function + "() {\n";
    out += "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n";
    out += "    if [[ $COMP_CWORD -eq 1 ]]; then\n";
    out += "        COMPREPLY=($(compgen -W " + single_quoted(words(first)) + " -- \"$cur\"))\n";
    out += "        return\n    fi\n";
    out += "    if [[ ${COMP_WORDS[1]} == help ]]; then\n";
    std::vector<std::string> names;
    for (const CommandDoc& command : program.commands) names.push_back(command.name);
    out += "        [[ $COMP_CWORD -eq 2 ]] && COMPREPLY=($(compgen -W " +
           single_quoted(words(names)) + " -- \"$cur\"))\n";
    out += "        return\n    fi\n";
    out += "    # \"--mode=1\" comes as the three words \"--mode\", \"=\" and \"1\".\n";
    out += "    local option=\n";
    out += "    if [[ $cur == = ]]; then\n        option=$prev cur=\n";
    out += "    elif [[ $prev == = ]]; then\n        option=${COMP_WORDS[COMP_CWORD-2]}\n";
    out += "    elif [[ $prev == --* ]]; then\n        option=$prev\n    fi\n";
    out += "    case ${COMP_WORDS[1]} in\n";
    for (const CommandDoc& command : program.commands) {
        out += "    " + command.name + ")\n";
        out += "        case $option in\n" + bash_value_cases(command.options) + "        esac\n";
        out += "        if [[ $cur == -* ]]; then\n";
        out += "            COMPREPLY=($(compgen -W " +
               single_quoted(words(option_words(command.options))) + " -- \"$cur\"))\n";
        if (const std::optional<size_t> folder = folder_operand(command)) {
            out += "        elif [[ $(" + function + "_operands) -eq " + std::to_string(*folder) +
                   " ]]; then\n";
            out += "            compopt -o filenames 2>/dev/null\n";
            out += "            COMPREPLY=($(compgen -d -- \"$cur\"))\n";
        }
        out += "        fi ;;\n";
    }
    out += "    esac\n}\n";
    // An empty reply falls back to the file names of the file and folder arguments.
    out += "complete -F " + function + " -o bashdefault -o default " + program.name + "\n";
    return out;
}

std::string zsh_completion(const ProgramDoc& program) {
    const std::string function = "_" + function_name(program.name);
    std::string out = "#compdef " + program.name + "\n# zsh completion for " + program.name +
                      ", made from its option table.\n\n";
    out += function + "() {\n    local curcontext=$curcontext state line\n";
    out += "    local -a commands first\n    commands=(\n";
    for (const CommandDoc& command : program.commands) {
        out += "        " + single_quoted(command.name + ":" + zsh_description(command.summary)) +
               "\n";
    }
    // The first word may also be "help" or "version", the words of --help and --version; help
    // takes the name of a command.
    out += "    )\n    first=($commands\n";
    for (const OptionDoc& option : program.options) {
        if (!is_help_or_version(option)) continue;
        out += "        " +
               single_quoted(option.long_name + ":" + zsh_description(option.summary)) + "\n";
    }
    out += "    )\n    _arguments -C \\\n" + zsh_option_entries(program.options);
    out += "        '1:command:->command' \\\n        '*::argument:->argument'\n";
    const std::string described = single_quoted(program.name + " command");
    out += "    case $state in\n    command)\n";
    out += "        _describe -t commands " + described + " first ;;\n";
    out += "    argument)\n        case $words[1] in\n";
    out += "        help)\n            (( CURRENT == 2 )) && _describe -t commands " + described +
           " commands ;;\n";
    for (const CommandDoc& command : program.commands) {
        out += "        " + command.name + ")\n            _arguments \\\n";
        std::string entries = zsh_option_entries(command.options);
        for (size_t i = 0; i < command.operands.size(); ++i) {
            const std::string& operand = command.operands[i];
            const bool folder = is_folder_operand(operand);
            entries += "        " +
                       single_quoted(std::to_string(i + 1) + ":" + operand + ":" +
                                     (folder ? "_directories" : "_files")) +
                       " \\\n";
        }
        // The last entry ends the command.
        entries.resize(entries.size() - 3);
        size_t at = 0;
        while ((at = entries.find("        '", at)) != std::string::npos) {
            entries.insert(at, "        ");
            at += 17;
        }
        out += entries + " ;;\n";
    }
    out += "        esac ;;\n    esac\n}\n\n" + function + " \"$@\"\n";
    return out;
}

std::string fish_completion(const ProgramDoc& program) {
    const std::string& name = program.name;
    std::vector<std::string> names;
    for (const CommandDoc& command : program.commands) names.push_back(command.name);
    const std::string no_command =
        "not __fish_seen_subcommand_from " + words(names) + " " + words(word_commands(program));
    std::string out = "# fish completion for " + name + ", made from its option table.\n";
    out += "complete -c " + name + " -f\n";
    for (const OptionDoc& option : program.options) {
        out +=
            "complete -c " + name + " -n " + single_quoted(no_command) + " -l " + option.long_name;
        if (option.short_name != 0) out += std::string(" -s ") + option.short_name;
        out += " -d " + single_quoted(option.summary) + "\n";
    }
    for (const CommandDoc& command : program.commands) {
        out += "complete -c " + name + " -n " + single_quoted(no_command) + " -a " + command.name +
               " -d " + single_quoted(command.summary) + "\n";
    }
    // "help" and "version" are the words of the program's own --help and --version, and help
    // takes the name of a command.
    for (const OptionDoc& option : program.options) {
        if (!is_help_or_version(option)) continue;
        out += "complete -c " + name + " -n " + single_quoted(no_command) + " -a " +
               option.long_name + " -d " + single_quoted(option.summary) + "\n";
    }
    out += "complete -c " + name + " -n " +
           single_quoted("__fish_seen_subcommand_from help; and not __fish_seen_subcommand_from " +
                         words(names)) +
           " -a " + single_quoted(words(names)) + "\n";
    // How many file arguments stand before the word being completed.
    const std::string operands = "__" + function_name(name) + "_operands";
    out += "function " + operands + "\n    set -l n 0\n    set -l value 0\n";
    out += "    for word in (commandline -opc)[3..]\n";
    out +=
        "        if test $value = 1\n            set value 0\n            continue\n        end\n";
    out += "        switch $word\n";
    if (!value_option_words(program).empty()) {
        out += "            case " + words(value_option_words(program)) +
               "\n                set value 1\n";
    }
    out += "            case '-*'\n            case '*'\n                set n (math $n + 1)\n";
    out += "        end\n    end\n    echo $n\nend\n";
    for (const CommandDoc& command : program.commands) {
        const std::string seen = single_quoted("__fish_seen_subcommand_from " + command.name);
        for (size_t i = 0; i < command.operands.size(); ++i) {
            const std::string at =
                single_quoted("__fish_seen_subcommand_from " + command.name + "; and test (" +
                              operands + ") -eq " + std::to_string(i));
            out +=
                "complete -c " + name + " -n " + at +
                (is_folder_operand(command.operands[i]) ? " -x -a '(__fish_complete_directories)'\n"
                                                        : " -F\n");
        }
        for (const OptionDoc& option : command.options) {
            out += "complete -c " + name + " -n " + seen + " -l " + option.long_name;
            if (option.short_name != 0) out += std::string(" -s ") + option.short_name;
            if (option.kind == ValueKind::choice) {
                // In the table's order, each with what it means.
                out += " -x -k -a " + single_quoted(fish_described_choices(option));
            } else if (option.kind == ValueKind::folder) {
                out += " -x -a '(__fish_complete_directories)'";
            } else if (option.kind != ValueKind::none) {
                out += " -x";
            }
            std::string summary = option.summary;
            while (!summary.empty() && summary.back() == ':') summary.pop_back();
            out += " -d " + single_quoted(summary) + "\n";
        }
    }
    return out;
}

}  // namespace morvick
