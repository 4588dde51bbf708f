/*
 * Builds a database's head in memory and writes it, followed by the caller's data parts, through
 * an OutputFile. Writes are not checked one by one: the file remembers a failure, and close_file
 * turns it into the result.
 */
#include "pdb/pdb_writer.h"

#include "pdb/pdb_layout.h"
#include "platform/file_access.h"

namespace morvick {

std::vector<uint8_t> pdb_file_head(const PdbIdentity& identity,
                                   std::span<const PdbRecordEntry> records) {
    const size_t n = records.size();
    // The list holds offsets from the start of the file, the entries passed in offsets within the
    // data area, so this is added to each: data_offset 10 becomes data_start + 10.
    const auto data_start = static_cast<uint32_t>(kPdbHeaderSize + kPdbEntrySize * n + kPdbGapSize);
    std::vector<uint8_t> out;
    out.reserve(data_start);
    put_pdb_header(out, identity.name, identity.type, identity.creator, static_cast<uint16_t>(n));
    for (const PdbRecordEntry& record : records) {
        put_pdb_entry(out, data_start + record.data_offset, record.id_word);
    }
    out.insert(out.end(), kPdbGapSize, 0);
    return out;
}

PdbWriteResult write_pdb_file(const std::string& path, const PdbIdentity& identity,
                              std::span<const PdbRecordEntry> records,
                              std::span<const std::span<const uint8_t>> data_parts,
                              FileProblem* problem) {
    // Checked before any file is created; pdb_file_head narrows the count to 16 bits without a
    // check of its own.
    if (records.size() > kPdbMaxRecords) return PdbWriteResult::too_many_records;
    std::optional<OutputFile> file = create_for_write(path, problem);
    if (!file) return PdbWriteResult::not_written;
    write_bytes(*file, pdb_file_head(identity, records));
    for (const std::span<const uint8_t> part : data_parts) write_bytes(*file, part);
    return close_file(*file, problem) ? PdbWriteResult::written : PdbWriteResult::not_written;
}

}  // namespace morvick
