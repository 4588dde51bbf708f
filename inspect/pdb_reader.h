#pragma once

// Reads any Palm database file back: the header, the record (or resource) list and where
// each record's bytes lie, every field checked against the size of the file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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
    uint64_t size = 0;  // bytes in the file (known once it has been read to its end)
    PdbHeader header;
    bool resources = false;
    std::vector<PdbRecord> records;
    // The records a reader kept, by index; a record not kept reads as empty.
    std::vector<std::vector<uint8_t>> kept;

    std::span<const uint8_t> record_data(size_t index) const {
        if (index < kept.size()) return kept[index];
        return {};
    }
};

// What stops a file from being read as a database.
enum class PdbDamage {
    none,
    unreadable,         // the file cannot be opened or read
    too_large,          // larger than kMaxReadDatabaseSize
    out_of_memory,      // memory ran out while a record was read
    header_cut,         // shorter than the 78-byte header
    list_cut,           // the record list runs past the end of the file
    record_in_head,     // a record starts inside the header or the record list
    records_reversed,   // a record starts before the one listed ahead of it
    record_past_end,    // a record starts past the end of the file
    info_out_of_range,  // the application or sort info offset lies outside the file
    not_a_database,     // the header fails the plain checks of any database
    wrong_kind,         // a database, but not of the kind the command reads
};

struct PdbRead {
    PdbFile file;
    PdbDamage damage = PdbDamage::none;
    std::string problem;  // what is wrong, in words, when damage is set
    FileProblem system;   // unreadable: what the system said, when it said something

    bool ok() const { return damage == PdbDamage::none; }
};

// Bytes read on from where the last read ended: fewer than length only at the end (or when
// the file cannot be read on, which failed() then tells).
struct ByteFeed {
    std::function<size_t(uint8_t* buffer, size_t length)> read;
    std::function<int()> error;    // the system's code for a read that failed, 0 while none has
    std::optional<uint64_t> size;  // where it is known up front
    std::string path;              // the file's name, for what the system says of it
};

// What one step of a reader came to: the next record, the end of a sound file, or the damage
// that stops the reading, the same at every later step.
enum class PdbStepKind { record, end, damaged };
struct PdbStep {
    PdbStepKind kind = PdbStepKind::end;
    size_t index = 0;          // record: which record it is
    std::string_view problem;  // damaged: what is wrong (the reader's state().problem)

    bool record() const { return kind == PdbStepKind::record; }
    bool damaged() const { return kind == PdbStepKind::damaged; }
};

// A database read once, front to back, from a file, a pipe or the standard input: the header
// and the record list first, then each record in list order, which is offset order in any
// database that is not damaged. One record is held at a time, wherever it comes from; the
// bytes between the records (info blocks, padding) are passed over unkept. The checks that
// need the file's size are made up front where it is known, otherwise once the end is
// reached, with the same results. Nothing past kMaxReadDatabaseSize is read.
class PdbReader {
  public:
    explicit PdbReader(ByteFeed feed);
    // From the file at path, or the standard input for "-".
    explicit PdbReader(const std::string& path);
    PdbReader(const PdbReader&) = delete;
    PdbReader& operator=(const PdbReader&) = delete;

    // The header and the record list (and the records kept), and the damage once found.
    const PdbRead& state() const { return state_; }
    // Reads the next record into bytes, or past it when bytes is null. After the last record
    // it reads on to the end of the file and makes the checks that needed its size: the end,
    // or the damage found. Once the end or a damage is reached, every step gives it again.
    PdbStep next(std::vector<uint8_t>* bytes);
    // Reads the records up to (not including) index `end` into the file's kept records, each
    // but one longer than longest_kept, which is passed over and kept empty (its size is in
    // the list, or for the last record of a pipe, once it has been read). Stops early at a
    // damage, which the next step gives.
    void keep_records(size_t end, size_t longest_kept);
    // Passes over the records not read yet and reads on to the end: the end or the damage.
    PdbStep read_to_end();
    // Ends the reading with a damage the caller found in the header or the record list.
    void refuse(PdbDamage damage, std::string problem);
    // Whether the file's size was known before it was read (a file, not a pipe): the checks
    // that need it were made with the header then.
    bool size_known_up_front() const { return feed_.size.has_value(); }
    // Hands the state over, kept records and all, once the reading is done.
    PdbRead take_state() { return std::move(state_); }

  private:
    size_t read_some(uint8_t* buffer, size_t length);
    bool skip_to(uint64_t offset);
    void read_on_to_end();
    void read_head();
    void reached_end();
    bool read_record(size_t index, std::vector<uint8_t>* bytes, size_t longest_kept);
    PdbStep finish();
    PdbStep damage_step() const;

    ByteFeed feed_;
    PdbRead state_;
    uint64_t at_ = 0;  // bytes read so far
    bool at_end_ = false;
    bool finished_ = false;
    size_t next_ = 0;
    size_t list_end_ = 0;
};

// Reads a database from its bytes, keeping every record.
PdbRead parse_pdb(std::span<const uint8_t> bytes);

// Reads the whole database at path (the standard input for "-"), keeping every record.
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
