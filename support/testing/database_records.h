#pragma once

#include <cstdint>
#include <vector>

#include "inspect/pdb_reader.h"

namespace morvick {

// A database file as the read-back reader reads it: the header, the record list and each
// record's bytes (up to the next record, or to the end of the file). A damaged file has no
// records here, and ok false.
struct DatabaseRecords {
    PdbFile file;
    std::vector<std::vector<uint8_t>> records;
    bool ok = false;

    // A record's attribute byte above its 24-bit unique ID, as the record list stores them.
    uint32_t id_word(size_t index) const {
        const PdbRecord& entry = file.records.at(index);
        return uint32_t{entry.attributes} << 24 | entry.unique_id;
    }
};

inline DatabaseRecords database_records(std::vector<uint8_t> bytes) {
    PdbRead read = parse_pdb(std::move(bytes));
    DatabaseRecords out;
    out.ok = read.ok();
    for (size_t i = 0; out.ok && i < read.file.records.size(); ++i) {
        const std::span<const uint8_t> record = read.file.record_data(i);
        out.records.emplace_back(record.begin(), record.end());
    }
    out.file = std::move(read.file);
    return out;
}

}  // namespace morvick
