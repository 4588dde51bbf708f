/*
 * Checks the bytes a RecordDatabase produces and what is left of it after a write. The tests
 * append records in memory and compare file_image with offsets worked out by hand: a 78-byte
 * header, 8 bytes of index per record, a 2-byte gap, then the data. The later tests write to a
 * temporary folder, where success empties the database and failure leaves its records in place.
 */
#include "pdb/record_database.h"

#include <gtest/gtest.h>

#include "platform/byte_order.h"
#include "support/testing/temp_folder.h"

namespace morvick {
namespace {

RecordDatabase image_database() {
    RecordDatabase db;
    db.set_identity("PalmQRV png File", "aC18", "pQRV");
    // A nonzero start shows that ids count up from this value: the first record gets 0x34F300, the
    // second 0x34F301.
    db.next_unique_id = 0x34F300;
    return db;
}

TEST(RecordDatabase, EmptyDatabaseIsHeaderAndGap) {
    RecordDatabase db = image_database();
    const std::vector<uint8_t> file = db.file_image();
    ASSERT_EQ(file.size(), 80u);
    std::vector<uint8_t> expected(80, 0);
    const std::string name = "PalmQRV png File";
    std::copy(name.begin(), name.end(), expected.begin());
    // Apart from the name and the two codes, these are the only bytes of an empty image that are
    // not zero.
    for (size_t at : {36, 40}) expected[at] = 0xAF;
    const std::string codes = "aC18pQRV";
    std::copy(codes.begin(), codes.end(), expected.begin() + 60);
    EXPECT_EQ(file, expected);
}

TEST(RecordDatabase, RecordsStartEvenWithZeroPads) {
    RecordDatabase db = image_database();
    db.append_record(std::vector<uint8_t>{1, 2, 3, 4, 5});
    std::vector<uint8_t> one = db.file_image();
    ASSERT_EQ(one.size(), 94u);
    EXPECT_EQ(one[77], 1);
    // 78 header bytes, one 8-byte entry and the gap of 2 put the record at 88; its 5 bytes and a
    // pad byte end the file at 94.
    EXPECT_EQ(read_be32(one.data() + 78), 88u);
    EXPECT_EQ(read_be32(one.data() + 82), 0x0034F300u);
    EXPECT_EQ(one[93], 0);

    db.append_record(std::vector<uint8_t>{6, 7, 8, 9});
    std::vector<uint8_t> two = db.file_image();
    ASSERT_EQ(two.size(), 106u);
    // The second entry moves the first record 8 bytes on, from 88 to 96. Its 5 bytes take 6 with
    // the pad, so the next starts at 102.
    EXPECT_EQ(read_be32(two.data() + 78), 96u);
    EXPECT_EQ(read_be32(two.data() + 86), 102u);
    EXPECT_EQ(read_be32(two.data() + 90), 0x0034F301u);
    EXPECT_EQ(std::vector<uint8_t>(two.begin() + 96, two.end()),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 6, 7, 8, 9}));
}

TEST(RecordDatabase, ZeroLengthRecordIsTwoZeroBytesWithItsOwnId) {
    RecordDatabase db = image_database();
    db.append_record({});
    db.append_record(std::vector<uint8_t>{0xAA, 0xBB});
    const std::vector<uint8_t> file = db.file_image();
    EXPECT_EQ(read_be32(file.data() + 78), 96u);
    EXPECT_EQ(read_be32(file.data() + 86), 98u);
    EXPECT_EQ(read_be32(file.data() + 90), 0x0034F301u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 96, file.end()),
              (std::vector<uint8_t>{0, 0, 0xAA, 0xBB}));
}

TEST(RecordDatabase, ManyRecordsKeepOffsetsAndIds) {
    RecordDatabase db = image_database();
    // More than 255 records make both bytes of the count matter: 537 is 2 * 256 + 25. Lengths of 1
    // to 5 mix padded and unpadded records.
    for (int i = 0; i < 537; ++i) db.append_record(std::vector<uint8_t>(i % 5 + 1, uint8_t(i)));
    const std::vector<uint8_t> file = db.file_image();
    EXPECT_EQ(file[76] * 256 + file[77], 537);
    uint32_t offset = 80 + 8 * 537;
    for (int i = 0; i < 537; ++i) {
        EXPECT_EQ(read_be32(file.data() + 78 + 8 * i), offset) << i;
        EXPECT_EQ(read_be32(file.data() + 82 + 8 * i), 0x34F300u + i) << i;
        // Rounds the length up to even: 1 takes 2 bytes, 2 takes 2, 5 takes 6.
        offset += (i % 5 + 1 + 1) & ~1u;
    }
    EXPECT_EQ(file.size(), offset);
}

TEST(RecordDatabase, IdentityFieldsAreCutOrZeroFilled) {
    RecordDatabase db;
    // The long name fills all 32 bytes, with no closing zero.
    db.set_identity(std::string(40, 'n'), "ab", "creatorX");
    const std::vector<uint8_t> file = db.file_image();
    EXPECT_EQ(std::string(file.begin(), file.begin() + 32), std::string(32, 'n'));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 60, file.begin() + 68),
              (std::vector<uint8_t>{'a', 'b', 0, 0, 'c', 'r', 'e', 'a'}));
}

TEST(RecordDatabase, WriteEmptiesTheDatabaseAndFailureKeepsIt) {
    TempFolder folder;
    RecordDatabase db = image_database();
    db.append_record(std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(db.write_to_file(folder.file("no/such/folder.pdb")), PdbWriteResult::not_written);
    EXPECT_EQ(db.record_count(), 1u);
    // Taken before the write, because a successful write empties the database.
    const std::vector<uint8_t> image = db.file_image();
    ASSERT_EQ(db.write_to_file(folder.file("qrv_res.pdb")), PdbWriteResult::written);
    EXPECT_EQ(read_file_bytes(folder.file("qrv_res.pdb")), image);
    EXPECT_EQ(db.record_count(), 0u);
    // A record appended after the write starts a new database numbered from 0.
    db.append_record(std::vector<uint8_t>{9});
    const std::vector<uint8_t> again = db.file_image();
    EXPECT_EQ(read_be32(again.data() + 82), 0u);
    EXPECT_EQ(std::string(again.begin(), again.begin() + 16), "PalmQRV png File");
}

TEST(RecordDatabase, MoreRecordsThanTheHeaderCountsAreRefused) {
    TempFolder folder;
    RecordDatabase db = image_database();
    // append_record takes the record past the limit; the refusal comes from write_to_file, which
    // leaves no file behind and keeps the records.
    for (size_t i = 0; i < kPdbMaxRecords + 1; ++i) db.append_record({});
    EXPECT_EQ(db.write_to_file(folder.file("qrv_res.pdb")), PdbWriteResult::too_many_records);
    EXPECT_EQ(count_entries(folder.path()), 0u);
    EXPECT_EQ(db.record_count(), kPdbMaxRecords + 1);
}

}  // namespace
}  // namespace morvick
