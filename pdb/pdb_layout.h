#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace morvick {

// The Palm database file layout: a 78-byte header, 8 bytes per record in the record list,
// two zero bytes, then the record data. Every number is big-endian.
inline constexpr size_t kPdbHeaderSize = 78;
inline constexpr size_t kPdbEntrySize = 8;
inline constexpr size_t kPdbGapSize = 2;
inline constexpr size_t kPdbNameSize = 32;
inline constexpr size_t kPdbCodeSize = 4;
// The record count is a 16-bit field.
inline constexpr size_t kPdbMaxRecords = 65535;

// Both dates of every database this converter writes: 0xAF000000 seconds after 1904-01-01.
inline constexpr uint32_t kPdbFixedDate = 0xAF000000u;

// Copies text into a field of the given width: up to its terminator or the width, the rest
// zero. A text as long as the field or longer fills it without a terminator.
void copy_pdb_field(uint8_t* field, size_t width, std::string_view text);

// The 78-byte header: name, zero attributes and version, the fixed dates, zero backup date,
// modification number, app and sort info, type, creator, zero seed and next list, count.
void put_pdb_header(std::vector<uint8_t>& out, std::string_view name, std::string_view type,
                    std::string_view creator, uint16_t record_count);

// One record list entry: file offset, then the 32-bit id word (attributes in its top byte,
// the unique ID in its low 24 bits), all big-endian.
void put_pdb_entry(std::vector<uint8_t>& out, uint32_t file_offset, uint32_t id_word);

// The zero bytes stored after a record's own bytes: two for an empty record, which is kept
// as 00 00, one after an odd one, so that every record starts at an even offset.
inline std::span<const uint8_t> pdb_record_padding(size_t record_size) {
    static constexpr uint8_t kZeros[2] = {0, 0};
    return {kZeros, record_size == 0 ? size_t{2} : record_size % 2};
}

void put_be16(std::vector<uint8_t>& out, uint32_t value);
void put_be32(std::vector<uint8_t>& out, uint32_t value);

}  // namespace morvick
