/*
 * Checks the summary of databases printed after a run: how byte counts are grouped, and which
 * files are named for each pair of outcomes.
 */
#include "cli/written_databases.h"

#include <gtest/gtest.h>

#include "support/testing/temp_folder.h"

namespace morvick {
namespace {

TEST(WrittenDatabases, CountsAreGroupedByThousands) {
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {438686, "438,686"},
        {1403574, "1,403,574"},
        {18446744073709551615u, "18,446,744,073,709,551,615"},
    };
    // The last case is the largest uint64_t, which needs seven groups.
    for (const auto& [count, text] : cases) EXPECT_EQ(grouped_count(count), text);
}

// Only a database the run wrote is named: one that was stopped, failed or not asked for is not.
TEST(WrittenDatabases, NameWhatTheRunWroteWithItsSize) {
    TempFolder out;
    // Both files exist in every case below, so a name missing from the text is due to the outcome
    // and not to a missing file.
    write_file_bytes(out.file("a.pdb"), bytes_of(1234, 1));
    write_file_bytes(out.file("b.pdb"), bytes_of(56, 2));
    const ConversionFiles files{"a.pdb", "b.pdb"};
    using O = ConversionOutcome;
    const std::string a = "  " + out.file("a.pdb") + ": 1,234 bytes\n";
    const std::string b = "  " + out.file("b.pdb") + ": 56 bytes\n";
    // The outcomes stand in the same order as the names in files; nullopt marks a database that
    // was not asked for.
    const std::pair<RunOutcome, std::string> cases[] = {
        {{O::written, O::written}, a + b},
        {{O::written, O::cancelled}, a},
        {{std::nullopt, O::written}, b},
        {{O::output_not_written, O::archive_not_opened}, ""},
    };
    for (const auto& [outcome, text] : cases) {
        EXPECT_EQ(written_databases_text(out.path(), outcome, files), text);
    }
}

}  // namespace
}  // namespace morvick
