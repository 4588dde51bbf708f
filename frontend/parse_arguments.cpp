/*
 * Turns a command line into matched options and operands by checking each argument against a table
 * of options. The parser walks the arguments once: it looks up the name, takes a value from the
 * same argument or the next, and has the value checked against the option's kind before storing
 * the match. A usage error does not stop the walk, but it makes the final result empty unless a
 * help option is reached later.
 */
#include <charconv>

#include "frontend/option_table.h"

namespace morvick {

namespace {

// Assigned piecewise: GCC 12 misreports concatenations of literals with -Wrestrict.
std::string joined(std::string_view a, std::string_view b, std::string_view c = {}) {
    std::string text(a);
    text.append(b);
    text.append(c);
    return text;
}

std::optional<size_t> find_short(std::span<const OptionDoc> options, char name) {
    for (size_t i = 0; i < options.size(); ++i) {
        // A short name of 0 marks an option that has none, so it must not match even a null
        // character after the dash.
        if (options[i].short_name != 0 && options[i].short_name == name) return i;
    }
    return std::nullopt;
}

std::optional<int32_t> parse_int(std::string_view text) {
    int32_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be the number: "12x" stops before the end and "3000000000" is out of
    // range for 32 bits, so both give nothing. A leading "+" or space fails too.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// Checks the value against the option's kind; the error names the option as it was given.
bool check_value(const OptionDoc& option, std::string_view given, OptionValue& value,
                 std::string& error) {
    if (value.text.empty()) {
        error = joined("empty value after ", given);
        return false;
    }
    if (option.kind == ValueKind::number) {
        const std::optional<int32_t> number = parse_int(value.text);
        if (!number || *number < option.minimum || *number > option.maximum) {
            error = joined(given, " takes a number from ", std::to_string(option.minimum)) +
                    joined(" to ", std::to_string(option.maximum)) + joined(", not ", value.text);
            return false;
        }
        value.number = *number;
    }
    if (option.kind == ValueKind::choice) {
        for (size_t i = 0; i < option.choices.size(); ++i) {
            const OptionChoice& choice = option.choices[i];
            // An empty alias means the choice has none. The scan runs to the end, so if two
            // choices matched, the later one would be kept.
            if (value.text == choice.value ||
                (!choice.alias.empty() && value.text == choice.alias)) {
                value.choice = i;
            }
        }
        if (!value.choice) {
            error = joined(given, " takes ", choice_list(option)) + joined(", not ", value.text);
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<size_t> find_option(std::span<const OptionDoc> options, std::string_view long_name) {
    for (size_t i = 0; i < options.size(); ++i) {
        if (options[i].long_name == long_name) return i;
    }
    return std::nullopt;
}

std::optional<ParsedArguments> parse_arguments(std::span<const OptionDoc> options,
                                               std::span<const std::string> args,
                                               std::string& error) {
    ParsedArguments parsed;
    // The first usage error; the arguments after it are still read, for a help among them.
    std::optional<std::string> first_error;
    const auto fail = [&first_error](std::string text) {
        if (!first_error) first_error = std::move(text);
    };
    bool options_ended = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument are operands, as is everything after "--", even if it
        // starts with a dash.
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            parsed.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        // The name is looked up before any value, so that an unknown option is named as such.
        std::string given = arg;
        std::optional<std::string> inline_value;
        std::optional<size_t> index;
        // "--mode=1" splits at the first "=" into the name "--mode" and the value "1". A single
        // dash takes exactly one letter, so "-ab" leaves the index empty and is reported as
        // unknown.
        if (arg[1] == '-') {
            const size_t equals = arg.find('=');
            if (equals != std::string::npos) {
                given = arg.substr(0, equals);
                inline_value = arg.substr(equals + 1);
            }
            index = find_option(options, std::string_view(given).substr(2));
        } else if (arg.size() == 2) {
            index = find_short(options, arg[1]);
        }
        if (!index) {
            fail(joined("unknown option: ", given));
            continue;
        }
        const OptionDoc& option = options[*index];
        OptionMatch match{*index, {}};
        if (option.kind == ValueKind::none) {
            if (inline_value) {
                fail(joined(given, " takes no value"));
                continue;
            }
            // The help is shown whatever else the arguments hold.
            if (is_help_option(option)) return ParsedArguments{{std::move(match)}, {}};
        } else if (inline_value) {
            match.value.text = *inline_value;
        } else if (i + 1 < args.size()) {
            // The next argument is consumed whatever it looks like, so "-5" can be a value, and a
            // "--help" or "--" in this place is not read as an option.
            match.value.text = args[++i];
        } else {
            fail(joined("missing value after ", given));
            continue;
        }
        std::string value_error;
        if (option.kind != ValueKind::none &&
            !check_value(option, given, match.value, value_error)) {
            fail(std::move(value_error));
            continue;
        }
        parsed.options.push_back(std::move(match));
    }
    // The error text is written only here, so a return for help leaves it untouched even after an
    // earlier mistake.
    if (first_error) {
        error = std::move(*first_error);
        return std::nullopt;
    }
    return parsed;
}

}  // namespace morvick
