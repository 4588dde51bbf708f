/*
 * Checks the bytes of the scenario database: first the head alone, field by field at fixed
 * offsets, then the whole file that is written to a folder. Each start table ends with the length
 * of its area, so a record runs from its own start to the next one and two equal starts mean an
 * empty record. The file test builds its expected bytes from the same head function, so it proves
 * the order of head, code, texts and tail, while the field values rest on the head tests.
 */
#include "scenario/scenario_database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "scenario_fixtures.h"

namespace morvick {
namespace {

using testing::TestJob;

// 26 code records of 2 bytes each except pieces 20 and 21, which are empty, and one
// text record holding "ab".
struct Fixture {
    Fixture() {
        uint32_t position = 0;
        for (size_t i = 0; i < 26; ++i) {
            code_starts.push_back(position);
            if (i != 20 && i != 21) {
                code_area.push_back(static_cast<uint8_t>(i));
                code_area.push_back(0xEE);
                position += 2;
            }
        }
        // The closing start is the length of the code area: 24 pieces of 2 bytes give 48. Pieces
        // 20, 21 and 22 all start at 40, because the empty ones do not advance the position.
        code_starts.push_back(position);
    }
    ScenarioRecords records() const { return {code_area, code_starts, text_area, text_starts}; }

    std::vector<uint8_t> code_area;
    std::vector<uint32_t> code_starts;
    std::vector<uint8_t> text_area = {0, 0, 'a', 'b', 0, 0};
    std::vector<uint32_t> text_starts = {0, 6};
};

TEST(ScenarioDatabase, HeaderAndRecordListOf26CodeAndOneTextRecord) {
    const Fixture f;
    const std::vector<uint8_t> head = scenario_database_head(f.records());
    // 78 header bytes, 28 entries of 8 bytes and 2 gap bytes also give 304.
    ASSERT_EQ(head.size(), 304u);  // D = 88 + 8 * (26 + 1)

    const std::string name(head.begin(), head.begin() + 32);
    EXPECT_EQ(name, std::string("PalmQRV sc File") + std::string(17, '\0'));
    EXPECT_EQ(read_be32(head.data() + 32), 0u);  // attributes and version
    EXPECT_EQ(read_be32(head.data() + 36), 0xAF000000u);
    EXPECT_EQ(read_be32(head.data() + 40), 0xAF000000u);
    for (size_t at = 44; at < 60; at += 4) EXPECT_EQ(read_be32(head.data() + at), 0u) << at;
    EXPECT_EQ(std::string(head.begin() + 60, head.begin() + 64), "aSNX");
    EXPECT_EQ(std::string(head.begin() + 64, head.begin() + 68), "pQRV");
    EXPECT_EQ(read_be32(head.data() + 68), 0u);
    EXPECT_EQ(read_be32(head.data() + 72), 0u);
    EXPECT_EQ(head[76], 0);
    // The low byte of the record count: 26 code records, one text record and the tail.
    EXPECT_EQ(head[77], 28);

    // Code entries from offset 78, text entries from 286, then the tail entry.
    for (uint32_t i = 0; i < 26; ++i) {
        EXPECT_EQ(read_be32(head.data() + 78 + 8 * i), 304 + f.code_starts[i]) << i;
        EXPECT_EQ(read_be32(head.data() + 82 + 8 * i), 0x34F300 + i) << i;
    }
    // An empty piece keeps its entry, so the numbering of later pieces does not shift; both
    // offsets are 304 + 40 = 344.
    EXPECT_EQ(read_be32(head.data() + 78 + 8 * 20), read_be32(head.data() + 78 + 8 * 21));
    const uint32_t code_length = f.code_starts.back();
    // The texts follow the 48 code bytes, at 352, and the tail follows the 6 text bytes, at 358.
    EXPECT_EQ(read_be32(head.data() + 286), 304 + code_length);
    EXPECT_EQ(read_be32(head.data() + 290), 0x34F400u);
    EXPECT_EQ(read_be32(head.data() + 294), 304 + code_length + 6);
    EXPECT_EQ(read_be32(head.data() + 298), 0x34F401u);
    EXPECT_EQ(head[302], 0);
    EXPECT_EQ(head[303], 0);
}

TEST(ScenarioDatabase, WritesTheRecordsAndTheTailAfterTheHead) {
    TempFolder folder;
    const Fixture f;
    // The new file takes 304 + 48 + 6 + 4 = 362 bytes, so old bytes left behind would show up as
    // extra length.
    write_file_bytes(folder.file("qrv_sc.pdb"), std::vector<uint8_t>(5000, 0x55));
    ASSERT_EQ(write_scenario_database(folder.path(), f.records()), PdbWriteResult::written);
    const std::vector<uint8_t> file = read_file_bytes(folder.file("qrv_sc.pdb"));
    std::vector<uint8_t> expected = scenario_database_head(f.records());
    expected.insert(expected.end(), f.code_area.begin(), f.code_area.end());
    expected.insert(expected.end(), f.text_area.begin(), f.text_area.end());
    expected.insert(expected.end(), 4, 0);
    EXPECT_EQ(file, expected);  // the old, longer file is replaced completely
    // The tail record's offset is the file size minus 4.
    EXPECT_EQ(read_be32(file.data() + 294), file.size() - 4);
}

TEST(ScenarioDatabase, NoTextsLeaveATwoByteTextRecord) {
    const std::vector<uint8_t> code_area;
    const std::vector<uint32_t> code_starts = {0};
    const std::vector<uint8_t> text_area = {0, 0};
    const std::vector<uint32_t> text_starts = {0, 2};
    const std::vector<uint8_t> head =
        scenario_database_head({code_area, code_starts, text_area, text_starts});
    ASSERT_EQ(head.size(), 96u);  // 88 + 8 * (0 + 1)
    // With no code records the text record and the tail still count.
    EXPECT_EQ(head[77], 2);
    EXPECT_EQ(read_be32(head.data() + 78), 96u);
    EXPECT_EQ(read_be32(head.data() + 86), 98u);
}

TEST(ScenarioDatabase, AFileThatCannotBeCreatedIsReported) {
    TempFolder folder;
    const Fixture f;
    // The folder named here does not exist, and the writer must report that without creating it.
    EXPECT_EQ(write_scenario_database(folder.file("missing"), f.records()),
              PdbWriteResult::not_written);
    EXPECT_FALSE(std::filesystem::exists(folder.file("missing")));
}

}  // namespace
}  // namespace morvick
