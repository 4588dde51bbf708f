#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_access.h"

namespace morvick {

// How writing a database file ended.
enum class PdbWriteResult {
    written,           // the complete file is in place under its name
    too_many_records,  // more records than the header's 16-bit count can hold; nothing written
    not_written,       // not created or not written completely; any earlier file is untouched
};

// The fixed-width identity fields of a database; each is copied up to its width.
struct PdbIdentity {
    std::string_view name;
    std::string_view type;
    std::string_view creator;
};

// One record of the record list: where its data starts within the data area (the bytes after
// the header, the list and the gap) and its id word (attributes in the top byte, the unique
// ID below).
struct PdbRecordEntry {
    uint32_t data_offset;
    uint32_t id_word;
};

// Everything before the record data: the header, the record list with file offsets, the gap.
std::vector<uint8_t> pdb_file_head(const PdbIdentity& identity,
                                   std::span<const PdbRecordEntry> records);

// Writes the head, then the data area given in parts that follow one another, replacing any
// existing file only once the new one is complete. problem, when given, is set to what the
// system said of a file that was not written.
PdbWriteResult write_pdb_file(const std::string& path, const PdbIdentity& identity,
                              std::span<const PdbRecordEntry> records,
                              std::span<const std::span<const uint8_t>> data_parts,
                              FileProblem* problem = nullptr);

}  // namespace morvick
