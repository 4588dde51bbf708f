/*
 * Writes a database record by record, keeping only the record list in memory. The constructor
 * fills the head's place with zeros, append_record adds data behind it, and finish puts the real
 * head there. The record count announced at the start must therefore match the records appended.
 */
#include "pdb/pdb_stream.h"

#include <string_view>

#include "pdb/pdb_layout.h"

namespace morvick {

PdbStream::PdbStream(const std::string& path, const PdbIdentity& identity, size_t record_count,
                     uint32_t first_unique_id)
    : name_(identity.name),
      type_(identity.type),
      creator_(identity.creator),
      record_count_(record_count),
      too_many_(record_count > kPdbMaxRecords),
      next_unique_id_(first_unique_id) {
    if (too_many_) return;
    entries_.reserve(record_count);
    file_ = create_for_write(path, &problem_);
    if (!file_) return;
    // The head's place: its size follows from the record count alone.
    const std::vector<uint8_t> place(kPdbHeaderSize + kPdbEntrySize * record_count + kPdbGapSize);
    // For 3 records this is 78 + 24 + 2 = 104 bytes.
    write_bytes(*file_, place);
}

void PdbStream::append_record(std::span<const uint8_t> data) {
    if (!file_) return;
    entries_.push_back({data_size_, next_unique_id_});
    ++next_unique_id_;
    const std::span<const uint8_t> padding = pdb_record_padding(data.size());
    write_bytes(*file_, data);
    write_bytes(*file_, padding);
    // Padding counts too: a 5-byte record advances this by 6, an empty one by 2.
    data_size_ += static_cast<uint32_t>(data.size() + padding.size());
}

PdbWriteResult PdbStream::finish() {
    if (too_many_) return PdbWriteResult::too_many_records;
    // With another count the head would not fit the place reserved for it.
    if (!file_ || entries_.size() != record_count_) {
        file_.reset();  // discards the temporary file
        return PdbWriteResult::not_written;
    }
    const PdbIdentity identity{name_, type_, creator_};
    write_bytes_at(*file_, 0, pdb_file_head(identity, entries_));
    const bool placed = close_file(*file_, &problem_);
    file_.reset();
    return placed ? PdbWriteResult::written : PdbWriteResult::not_written;
}

}  // namespace morvick
