/*
 * Checks the writer that puts records straight into a file against the database that builds the
 * same file in memory. A stream is told the record count and first id when it is made, takes the
 * records one by one, and puts the file in place in finish. Problems met on the way are reported
 * by finish, and until it succeeds an existing file keeps its content.
 */
#include "pdb/pdb_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pdb/pdb_layout.h"
#include "pdb/record_database.h"
#include "support/testing/temp_folder.h"

namespace morvick {
namespace {

using Records = std::vector<std::vector<uint8_t>>;

constexpr PdbIdentity kIdentity{"PalmQRV png File", "aC18", "pQRV"};
constexpr uint32_t kFirstId = 0x34F300;

// The order of directory entries is unspecified, so this suits comparisons with at most one name.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(PdbStream, WritesTheBytesOfTheDatabaseInMemory) {
    // The sets cover no records, a lone empty one, an odd length that needs a pad byte, and an
    // empty record between others, where a wrong offset would shift what follows.
    const Records cases[] = {
        {},
        {{}},
        {bytes_of(5, 1)},
        {bytes_of(4, 2), bytes_of(3, 3), {}, bytes_of(1, 4), bytes_of(65534, 5)},
    };
    for (const Records& records : cases) {
        SCOPED_TRACE(records.size());
        TempFolder folder;
        RecordDatabase expected;
        expected.set_identity(kIdentity.name, kIdentity.type, kIdentity.creator);
        // Ids are part of the file, so both writers must count from the same one for the bytes to
        // match.
        expected.next_unique_id = kFirstId;
        PdbStream stream(folder.file("out.pdb"), kIdentity, records.size(), kFirstId);
        for (const std::vector<uint8_t>& record : records) {
            expected.append_record(record);
            stream.append_record(record);
        }
        ASSERT_EQ(stream.finish(), PdbWriteResult::written);
        EXPECT_EQ(read_file_bytes(folder.file("out.pdb")), expected.file_image());
        EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"out.pdb"});
    }
}

TEST(PdbStream, AnUnfinishedOrMiscountedStreamLeavesTheOldFileAlone) {
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    // 0 and 1 are too few and 3 is one too many; 2 matches the announced count but is left
    // unfinished, so the destructor must clean up.
    for (const size_t appended : {0, 1, 2, 3}) {
        SCOPED_TRACE(appended);
        TempFolder folder;
        write_file_bytes(folder.file("out.pdb"), old);
        {
            PdbStream stream(folder.file("out.pdb"), kIdentity, 2, kFirstId);
            for (size_t i = 0; i < appended; ++i) stream.append_record(bytes_of(9, 1));
            // Two records announced: finishing with any other count puts nothing in place;
            // with two it is not called, as when a run is stopped.
            if (appended != 2) {
                EXPECT_EQ(stream.finish(), PdbWriteResult::not_written);
            }
        }
        EXPECT_EQ(read_file_bytes(folder.file("out.pdb")), old);
        EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"out.pdb"});
    }
}

TEST(PdbStream, WhatCannotBeWrittenIsToldAtTheFinish) {
    TempFolder folder;
    PdbStream too_many(folder.file("out.pdb"), kIdentity, kPdbMaxRecords + 1, kFirstId);
    // Appending to a stream that cannot succeed must still be accepted, since callers learn of the
    // failure only from finish.
    too_many.append_record(bytes_of(4, 1));
    EXPECT_EQ(too_many.finish(), PdbWriteResult::too_many_records);
    // The stream is still alive here, so the empty folder does not depend on its destructor.
    EXPECT_TRUE(names_in(folder.path()).empty());

    PdbStream no_folder(folder.file("missing/out.pdb"), kIdentity, 1, kFirstId);
    no_folder.append_record(bytes_of(4, 1));
    EXPECT_EQ(no_folder.finish(), PdbWriteResult::not_written);
    EXPECT_TRUE(names_in(folder.path()).empty());
}

}  // namespace
}  // namespace morvick
