// The README's tables are copies for the reader: its table of screen formats must say what the
// offered modes say, row for row, and its synopsis and table of convert's options what the
// command line's option table says.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "frontend/option_table.h"
#include "job/output_mode.h"

namespace morvick {
namespace {

struct ModeRow {
    int32_t value;
    std::string text;
    bool supported;
    bool operator==(const ModeRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ModeRow& row) {
    return out << row.value << " " << row.text << (row.supported ? "" : " (not supported)");
}

std::vector<std::string> readme_lines() {
    std::ifstream readme(std::string(MORVICK_SOURCE_DIR) + "/README.md");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(readme, line)) lines.push_back(line);
    return lines;
}

const CommandDoc& convert_doc() {
    for (const CommandDoc& command : cli_program_doc().commands) {
        if (command.name == "convert") return command;
    }
    throw std::logic_error("the command line has no convert command");
}

TEST(Readme, ModeTableIsTheOfferedModes) {
    const std::vector<std::string> lines = readme_lines();
    ASSERT_FALSE(lines.empty()) << "README.md not found";
    const std::regex row_pattern(R"(^\| (\d+) \| `([^`]+)`( \(not supported yet\))? \|$)");
    std::vector<ModeRow> rows;
    for (const std::string& line : lines) {
        std::smatch m;
        if (std::regex_match(line, m, row_pattern)) {
            rows.push_back({std::stoi(m[1].str()), m[2].str(), !m[3].matched});
        }
    }
    std::vector<ModeRow> offered;
    for (const OfferedMode& entry : kOfferedModes) {
        offered.push_back({entry.value(), std::string(entry.text), entry.supported});
    }
    EXPECT_EQ(rows, offered);
}

// The synopsis in the README's code block, from "morvick-cli convert" to the line that starts
// the next command, as one line of words.
TEST(Readme, ConvertSynopsisIsTheOptionTable) {
    const std::vector<std::string> lines = readme_lines();
    std::string synopsis;
    bool in_synopsis = false;
    for (const std::string& line : lines) {
        if (line.starts_with("morvick-cli convert ")) {
            in_synopsis = true;
        } else if (in_synopsis && !line.starts_with(" ")) {
            break;
        }
        if (!in_synopsis) continue;
        std::istringstream words(line);
        for (std::string word; words >> word;) synopsis += (synopsis.empty() ? "" : " ") + word;
    }
    std::string expected = "morvick-cli convert";
    for (const std::string& item : synopsis_items(convert_doc().options)) expected += " " + item;
    EXPECT_EQ(synopsis, expected);
}

// Each row of the table of options names one option with its value, in the table's order, and
// a range the README gives is the option's range.
TEST(Readme, ConvertOptionTableIsTheOptionTable) {
    const std::vector<std::string> lines = readme_lines();
    const std::regex row_pattern(
        R"(^\| `((?:-[a-zA-Z], )?--[a-z-]+(?: [A-Z]+)?)` \| ([^|]*) \|.*\|$)");
    const std::regex range_pattern(R"(from (\d+) to (\d+))");
    std::vector<std::string> rows;
    std::vector<std::string> expected;
    for (const OptionDoc& option : convert_doc().options) {
        if (option.long_name == "help") continue;
        expected.push_back(option_names(option) +
                           (option.kind == ValueKind::none ? "" : " " + option.value_name));
    }
    for (const std::string& line : lines) {
        std::smatch m;
        if (!std::regex_match(line, m, row_pattern)) continue;
        rows.push_back(m[1].str());
        const std::string meaning = m[2].str();
        std::smatch range;
        if (!std::regex_search(meaning, range, range_pattern)) continue;
        const std::string names = m[1].str().substr(m[1].str().find("--") + 2);
        const std::string name = names.substr(0, names.find(' '));
        for (const OptionDoc& option : convert_doc().options) {
            if (option.long_name != name) continue;
            EXPECT_EQ(std::stoi(range[1].str()), option.minimum) << line;
            EXPECT_EQ(std::stoi(range[2].str()), option.maximum) << line;
        }
    }
    EXPECT_EQ(rows, expected);
}

}  // namespace
}  // namespace morvick
