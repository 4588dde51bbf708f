/*
 * Checks how the bytes of a PDB file become a header, a record list and record data, and how
 * damage to them is reported. Most tests start from three_records(), a small database made by the
 * writer, and some then overwrite bytes at fixed offsets in it. Damaged bytes go both through
 * parse_pdb in one piece and through PdbReader as a feed of unknown size, and the two must agree
 * on the kind of damage and on its wording. The last test covers the helpers that put fields,
 * dates and attribute bits into words.
 */
#include "inspect/pdb_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "pdb/record_database.h"

namespace morvick {
namespace {

// Overwrites four bytes in place, highest first, as PDB numbers are stored: 5000 becomes 00 00 13
// 88. The vector does not grow, so at + 4 must not pass its size.
void put_be32_at(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Bytes read on without a size known up front, as from a pipe.
ByteFeed unsized_feed(const std::vector<uint8_t>& bytes) {
    // The position is shared, so copies of the feed's function all read on from the same place.
    // The bytes are held by reference and must outlive the feed.
    auto at = std::make_shared<size_t>(0);
    ByteFeed feed;
    feed.read = [&bytes, at](uint8_t* buffer, size_t length) {
        // Near the end this gives fewer bytes than asked for, and then 0, which marks the end.
        const size_t n = std::min(length, bytes.size() - *at);
        std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(*at), n, buffer);
        *at += n;
        return n;
    };
    return feed;
}

// A database of three records of 5, 0 and 4 bytes: the empty one is stored as 00 00 and the
// odd one padded, so the records start 6 and 2 bytes apart.
std::vector<uint8_t> three_records() {
    RecordDatabase database;
    database.set_identity("Test Base", "aC18", "pQRV");
    database.next_unique_id = 0x2034F300;  // attributes 0x20 on every record
    database.append_record(std::vector<uint8_t>{1, 2, 3, 4, 5});
    database.append_record({});
    database.append_record(std::vector<uint8_t>{6, 7, 8, 9});
    return database.file_image();
}

TEST(PdbReader, ReadsTheHeaderAndRecordsOfAWrittenDatabase) {
    const PdbRead read = parse_pdb(three_records());
    ASSERT_TRUE(read.ok()) << read.problem;
    const PdbFile& f = read.file;
    EXPECT_EQ(field_text(f.header.name), "Test Base");
    EXPECT_EQ(field_text(f.header.type), "aC18");
    EXPECT_EQ(field_text(f.header.creator), "pQRV");
    EXPECT_EQ(f.header.creation_date, 0xAF000000u);
    EXPECT_EQ(f.header.modification_date, 0xAF000000u);
    EXPECT_EQ(f.header.record_count, 3);
    ASSERT_EQ(f.records.size(), 3u);
    // 78 header bytes, three entries of 8 and two bytes of padding make 104. The records then
    // start at 104, 110 and 112 and the file ends at 116, numbers that the damage cases below rely
    // on.
    const uint32_t first = 78 + 3 * 8 + 2;
    const uint32_t offsets[] = {first, first + 6, first + 8};
    // The list stores no sizes: each runs to the next record's offset, the last to the end of the
    // file. The padding therefore counts, and the record of 5 bytes reads back as 6.
    const uint32_t sizes[] = {6, 2, 4};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(f.records[i].offset, offsets[i]) << i;
        EXPECT_EQ(f.records[i].size, sizes[i]) << i;
        EXPECT_EQ(f.records[i].attributes, 0x20) << i;
        // The low 24 bits of the first id, counted up by one a record; the top byte became the
        // attributes.
        EXPECT_EQ(f.records[i].unique_id, 0x34F300 + i) << i;
    }
    EXPECT_EQ(std::vector<uint8_t>(f.record_data(0).begin(), f.record_data(0).end()),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 0}));
    EXPECT_EQ(std::vector<uint8_t>(f.record_data(2).begin(), f.record_data(2).end()),
              (std::vector<uint8_t>{6, 7, 8, 9}));
}

TEST(PdbReader, ResourceDatabasesHaveTenByteEntries) {
    // Head, two entries and padding take 100 bytes, and 7 bytes of data follow, 3 for the first
    // resource and 4 for the second.
    std::vector<uint8_t> file(78 + 2 * 10 + 2 + 7, 0);
    file[33] = 0x01;  // resource database
    file[77] = 2;
    // Each entry is a four-letter type, a two-byte id and a four-byte offset: 03 E8 is id 1000,
    // and the second resource starts at 103.
    const uint8_t entries[] = {'c', 'o', 'd', 'e', 0,    1,    0, 0, 0, 100,
                               't', 'A', 'I', 'B', 0x03, 0xE8, 0, 0, 0, 103};
    std::copy(std::begin(entries), std::end(entries), file.begin() + 78);
    const PdbRead read = parse_pdb(file);
    ASSERT_TRUE(read.ok()) << read.problem;
    ASSERT_TRUE(read.file.resources);
    EXPECT_EQ(field_text(read.file.records[1].resource_type), "tAIB");
    EXPECT_EQ(read.file.records[1].resource_id, 1000);
    EXPECT_EQ(read.file.records[0].size, 3u);
    EXPECT_EQ(read.file.records[1].size, 4u);
}

TEST(PdbReader, DamagedFilesSayWhatIsWrong) {
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        PdbDamage expected;
        const char* words;  // part of the problem text
    };
    // In the 116-byte file the entries of records 0, 1 and 2 lie at 78, 86 and 94, each opening
    // with its offset. The application info offset is at 52, the sort info offset at 56, and the
    // low byte of the record count at 77.
    const Case cases[] = {
        {"empty file", [](auto& f) { f.clear(); }, PdbDamage::header_cut, "truncated header"},
        {"header cut", [](auto& f) { f.resize(77); }, PdbDamage::header_cut, "77 bytes"},
        {"list cut", [](auto& f) { f.resize(78 + 8 + 4); }, PdbDamage::list_cut,
         "3 entries need 102 bytes"},
        {"record in the list", [](auto& f) { put_be32_at(f, 78 + 8, 90); },
         PdbDamage::record_in_head, "record 1 starts at 90"},
        {"out of order", [](auto& f) { put_be32_at(f, 78 + 16, 104); }, PdbDamage::records_reversed,
         "record 2 starts at 104, before record 1"},
        {"past the end", [](auto& f) { put_be32_at(f, 78 + 16, 5000); }, PdbDamage::record_past_end,
         "record 2 starts at 5000, past the end of the file (116 bytes)"},
        {"cut inside the records", [](auto& f) { f.resize(107); }, PdbDamage::record_past_end,
         "record 1 starts at 110"},
        {"app info outside", [](auto& f) { put_be32_at(f, 52, 9999); },
         PdbDamage::info_out_of_range, "application info offset 9999"},
        {"app info at a record", [](auto& f) { put_be32_at(f, 52, 104); },
         PdbDamage::info_out_of_range, "application info area at 104 overlaps record 0 (at 104)"},
        {"app info inside a record", [](auto& f) { put_be32_at(f, 52, 111); },
         PdbDamage::info_out_of_range, "application info area at 111 overlaps record 1 (at 110)"},
        {"app info at the end", [](auto& f) { put_be32_at(f, 52, 116); },
         PdbDamage::info_out_of_range, "application info offset 116 is the end of the file"},
        {"sort info at the end", [](auto& f) { put_be32_at(f, 56, 116); },
         PdbDamage::info_out_of_range, "sort info offset 116 is the end of the file"},
        {"sort info before app info",
         [](auto& f) {
             // Both offsets fall in the two bytes between the list's end at 102 and the first
             // record at 104, so only their order is wrong.
             put_be32_at(f, 52, 103);
             put_be32_at(f, 56, 102);
         },
         PdbDamage::info_out_of_range,
         "the sort info area at 102 does not follow the application info area at 103"},
        {"name not terminated", [](auto& f) { std::fill_n(f.begin(), 32, 'x'); },
         PdbDamage::not_a_database, "not a PDB database (its 32-byte name has no terminating"},
        {"more records than the file holds", [](auto& f) { f[77] = 200; }, PdbDamage::list_cut,
         "not a PDB database (record list cut off: 200 entries"},
    };
    for (const Case& c : cases) {
        // A new copy for each case, so that damage does not add up.
        std::vector<uint8_t> file = three_records();
        c.damage(file);
        const PdbRead read = parse_pdb(file);
        EXPECT_EQ(read.damage, c.expected) << c.name;
        EXPECT_NE(read.problem.find(c.words), std::string::npos) << c.name << ": " << read.problem;
        // Read as from a pipe, whose size is known only at its end: the same damage, told once
        // by the step that finds it and by every step after it.
        PdbReader piped(unsized_feed(file));
        // Sound records ahead of the damage may still be handed out, so the loop steps past them
        // to the first step that is not a record.
        PdbStep step = piped.next(nullptr);
        while (step.record()) step = piped.next(nullptr);
        EXPECT_TRUE(step.damaged()) << c.name;
        EXPECT_EQ(step.problem, read.problem) << c.name;
        EXPECT_EQ(piped.next(nullptr).problem, read.problem) << c.name;
        EXPECT_EQ(piped.state().damage, c.expected) << c.name;
        EXPECT_EQ(piped.state().problem, read.problem) << c.name;
    }
}

// Areas that are where they belong: the info areas between the list and the first record,
// the sort info after the application info.
TEST(PdbReader, InfoAreasBeforeTheRecordsAreSound) {
    std::vector<uint8_t> file = three_records();
    // Each area gets one byte of the padding: application info at 102, sort info at 103, and the
    // first record follows at 104.
    put_be32_at(file, 52, 102);
    put_be32_at(file, 56, 103);
    const PdbRead read = parse_pdb(file);
    EXPECT_TRUE(read.ok()) << read.problem;
    PdbReader piped(unsized_feed(file));
    EXPECT_EQ(piped.read_to_end().kind, PdbStepKind::end) << piped.state().problem;
}

TEST(PdbReader, FieldsDatesAndAttributesInWords) {
    // The text stops at the first zero, so y and z are left out. The backslash is escaped too,
    // which keeps a real one apart from the start of an escape.
    const uint8_t name[8] = {'Q', 'R', 0x81, '\\', 'x', 0, 'y', 'z'};
    EXPECT_EQ(field_text(name), "QR\\x81\\x5Cx");
    EXPECT_EQ(palm_date_text(0xAF000000u), "1997-01-13 15:06:40");
    EXPECT_EQ(palm_date_text(1), "1904-01-01 00:00:01");
    // 2000-02-29 00:00:00 is 35,123 days after 1904-01-01.
    EXPECT_EQ(palm_date_text(35123u * 86400u), "2000-02-29 00:00:00");
    // The largest 32-bit count of seconds: the date is unsigned and must not turn negative.
    EXPECT_EQ(palm_date_text(0xFFFFFFFFu), "2040-02-06 06:28:15");
    EXPECT_EQ(palm_date_text(0), "never");
    // Known bits are named, here 0x0001 and 0x0008; one without a name is shown in hex, as in the
    // next line.
    EXPECT_EQ(header_attribute_names(0x0009), "resource, backup");
    EXPECT_EQ(header_attribute_names(0x1000), "0x1000");
    // The low four bits are the category, so 0x43 is the dirty bit 0x40 and category 3.
    EXPECT_EQ(record_attribute_names(0x43), "dirty, category 3");
}

}  // namespace
}  // namespace morvick
