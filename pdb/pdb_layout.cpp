/*
 * Builds the pieces of a database head in a growing byte vector, high byte first whatever the
 * machine's own byte order. The header is filled in at fixed offsets over zeroed bytes, so fields
 * that stay zero need no store. List entries are pushed at the end instead, so a caller puts the
 * header first and then one entry per record.
 */
#include "pdb/pdb_layout.h"

#include <cstring>

namespace morvick {

void copy_pdb_field(uint8_t* field, size_t width, std::string_view text) {
    std::memset(field, 0, width);
    // Stops at the first zero byte even inside the view: "ab" in a field of 4 gives 61 62 00 00.
    for (size_t i = 0; i < width && i < text.size() && text[i] != '\0'; ++i) {
        field[i] = static_cast<uint8_t>(text[i]);
    }
}

void put_be16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void put_be32(std::vector<uint8_t>& out, uint32_t value) {
    put_be16(out, value >> 16);
    // put_be16 keeps just the low 16 bits, so no mask is needed: 0x12345678 goes out as 12 34,
    // then 56 78.
    put_be16(out, value);
}

void put_pdb_header(std::vector<uint8_t>& out, std::string_view name, std::string_view type,
                    std::string_view creator, uint16_t record_count) {
    const size_t start = out.size();
    out.resize(start + kPdbHeaderSize, 0);
    // Taken after the resize, which may move the buffer; nothing below grows out, so the pointer
    // stays valid.
    uint8_t* header = out.data() + start;
    copy_pdb_field(header, kPdbNameSize, name);
    // 32 attributes, 34 version: zero.
    for (size_t date_at : {size_t{36}, size_t{40}}) {
        header[date_at] = static_cast<uint8_t>(kPdbFixedDate >> 24);
        header[date_at + 1] = static_cast<uint8_t>(kPdbFixedDate >> 16);
        header[date_at + 2] = static_cast<uint8_t>(kPdbFixedDate >> 8);
        header[date_at + 3] = static_cast<uint8_t>(kPdbFixedDate);
    }
    // 44 backup date, 48 modification number, 52 app info, 56 sort info: zero.
    copy_pdb_field(header + 60, kPdbCodeSize, type);
    copy_pdb_field(header + 64, kPdbCodeSize, creator);
    // 68 unique ID seed, 72 next record list: zero.
    header[76] = static_cast<uint8_t>(record_count >> 8);
    header[77] = static_cast<uint8_t>(record_count);
}

void put_pdb_entry(std::vector<uint8_t>& out, uint32_t file_offset, uint32_t id_word) {
    put_be32(out, file_offset);
    put_be32(out, id_word);
}

}  // namespace morvick
