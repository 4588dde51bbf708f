#pragma once

// Reads any Palm database file back: the header, the record (or resource) list and where
// each record's bytes lie, every field checked against the size of the file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_access.h"

namespace morvick {

// Files larger than this are refused before anything is read: the two databases of a
// conversion stay far below it (537 records of at most 64 KiB).
inline constexpr uint64_t kMaxReadDatabaseSize = uint64_t{256} << 20;

// Header attribute bit of a resource database, whose list entries are 10 bytes long: type,
// resource ID and offset.
inline constexpr uint16_t kResourceDatabaseBit = 0x0001;
inline constexpr size_t kResourceEntrySize = 10;

struct PdbHeader {
    std::array<uint8_t, 32> name{};
    uint16_t attributes = 0;
    uint16_t version = 0;
    uint32_t creation_date = 0;
    uint32_t modification_date = 0;
    uint32_t backup_date = 0;
    uint32_t modification_number = 0;
    uint32_t app_info_offset = 0;
    uint32_t sort_info_offset = 0;
    std::array<uint8_t, 4> type{};
    std::array<uint8_t, 4> creator{};
    uint32_t unique_id_seed = 0;
    uint32_t next_record_list = 0;
    uint16_t record_count = 0;
};

// One entry of the list, with the size the next entry's offset (or the end of the file)
// gives it.
struct PdbRecord {
    uint32_t offset = 0;
    uint32_t size = 0;
    // Record databases: the attribute byte and the 24-bit unique ID.
    uint8_t attributes = 0;
    uint32_t unique_id = 0;
    // Resource databases: the resource type and ID.
    std::array<uint8_t, 4> resource_type{};
    uint16_t resource_id = 0;
};

struct PdbFile {
    std::vector<uint8_t> bytes;
    PdbHeader header;
    bool resources = false;
    std::vector<PdbRecord> records;

    std::span<const uint8_t> record_data(size_t index) const {
        const PdbRecord& r = records[index];
        return std::span<const uint8_t>(bytes).subspan(r.offset, r.size);
    }
};

// What stops a file from being read as a database.
enum class PdbDamage {
    none,
    unreadable,         // the file cannot be opened or read
    too_large,          // larger than kMaxReadDatabaseSize
    header_cut,         // shorter than the 78-byte header
    list_cut,           // the record list runs past the end of the file
    record_in_head,     // a record starts inside the header or the record list
    records_reversed,   // a record starts before the one listed ahead of it
    record_past_end,    // a record starts past the end of the file
    info_out_of_range,  // the application or sort info offset lies outside the file
};

struct PdbRead {
    PdbFile file;
    PdbDamage damage = PdbDamage::none;
    std::string problem;  // what is wrong, in words, when damage is set
    FileProblem system;   // unreadable: what the system said, when it said something

    bool ok() const { return damage == PdbDamage::none; }
};

// Parses the bytes of a database file; the bytes are kept in the result.
PdbRead parse_pdb(std::vector<uint8_t> bytes);

// Reads and parses the file at path.
PdbRead read_pdb_file(const std::string& path);

// A fixed-width text field up to its first zero byte, printable ASCII as it stands and
// every other byte as \xNN, so that the result is always plain ASCII.
std::string field_text(std::span<const uint8_t> field);

// A date field: seconds since 1904-01-01 00:00:00, as "YYYY-MM-DD HH:MM:SS"; 0 as "never".
std::string palm_date_text(uint32_t seconds);

// The names of the attribute bits set in a database header or a record entry, comma
// separated; bits without a name are shown in hexadecimal.
std::string header_attribute_names(uint16_t attributes);
std::string record_attribute_names(uint8_t attributes);

}  // namespace morvick
