#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdb/pdb_layout.h"
#include "pdb/pdb_writer.h"

namespace morvick {

// The records of one Palm database, collected in memory and written as a PDB file.
class RecordDatabase {
  public:
    void set_identity(std::string_view name, std::string_view type, std::string_view creator);

    // Adds one record; a zero-length record is stored as the two bytes 00 00. Each record
    // starts at an even offset of the data area, an odd one followed by a 0 pad byte.
    void append_record(std::span<const uint8_t> data);
    // Room for this many records and bytes of them, taken once instead of growing record by
    // record; address space only until the records fill it.
    void reserve(size_t records, size_t bytes);

    // Writes the file (replacing any existing one) and empties the database; on failure
    // nothing is replaced and the records stay.
    PdbWriteResult write_to_file(const std::string& path);

    size_t record_count() const { return entries_.size(); }
    // The complete file image, as write_to_file would write it.
    std::vector<uint8_t> file_image() const;

    // The id word the next appended record gets: attributes in the top byte, unique ID below.
    uint32_t next_unique_id = 0;

  private:
    PdbIdentity identity() const;

    std::array<uint8_t, kPdbNameSize> name_{};
    std::array<uint8_t, kPdbCodeSize> type_{};
    std::array<uint8_t, kPdbCodeSize> creator_{};
    std::vector<PdbRecordEntry> entries_;
    std::vector<uint8_t> data_;
};

}  // namespace morvick
