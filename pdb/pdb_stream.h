#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pdb/pdb_writer.h"
#include "platform/file_access.h"

namespace morvick {

// A database whose record count is known before its records are: each record goes to the
// temporary file as it comes, so that neither the records nor the time to write them wait
// for the last one. The head (header and record list) keeps its place at the front and is
// written over it once every record is in. The file has exactly the bytes RecordDatabase
// would write for the same records; until finish puts it in place, the target is untouched,
// and a stream that is dropped unfinished leaves nothing behind.
class PdbStream {
  public:
    // Creates the temporary file beside path, unless the count is more than the header can
    // hold; either failure is told by finish.
    PdbStream(const std::string& path, const PdbIdentity& identity, size_t record_count,
              uint32_t first_unique_id);

    // Adds the next record, stored as RecordDatabase stores it (see pdb_record_padding).
    void append_record(std::span<const uint8_t> data);

    // Writes the head and puts the file in place; not_written also when fewer or more
    // records came than were announced.
    PdbWriteResult finish();
    // What the system said when the file could not be made or put in place; empty otherwise.
    const FileProblem& problem() const { return problem_; }

  private:
    std::string name_, type_, creator_;
    size_t record_count_;
    bool too_many_ = false;
    std::optional<OutputFile> file_;
    std::vector<PdbRecordEntry> entries_;
    uint32_t next_unique_id_;
    uint32_t data_size_ = 0;  // bytes of the data area written so far
    FileProblem problem_;
};

}  // namespace morvick
