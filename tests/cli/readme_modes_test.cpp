// The README's table of screen formats is a copy of the offered modes for the reader: it must
// say what the table of the job says, row for row.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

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

TEST(Readme, ModeTableIsTheOfferedModes) {
    std::ifstream readme(std::string(MORVICK_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(readme) << "README.md not found";
    const std::regex row_pattern(R"(^\| (\d+) \| `([^`]+)`( \(not supported yet\))? \|$)");
    std::vector<ModeRow> rows;
    std::string line;
    while (std::getline(readme, line)) {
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

}  // namespace
}  // namespace morvick
