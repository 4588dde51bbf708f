#pragma once

// Small databases made byte by byte for the read-back tests: any type, any records, the info
// offsets as given, so that a test can make the layouts a conversion never writes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace morvick {

struct MadeRecord {
    uint32_t unique_id = 0;
    std::vector<uint8_t> bytes;
};

struct MadeHeader {
    std::string_view name = "made";
    std::string_view type = "DATA";
    uint32_t app_info_offset = 0;
    uint32_t sort_info_offset = 0;
};

inline void put_be(std::vector<uint8_t>& bytes, size_t at, uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}

// The header, the record list, two zero bytes, then the records one after the other.
inline std::vector<uint8_t> made_database(const MadeHeader& header,
                                          const std::vector<MadeRecord>& records) {
    std::vector<uint8_t> file(78 + 8 * records.size() + 2, 0);
    std::copy(header.name.begin(), header.name.end(), file.begin());
    put_be(file, 52, header.app_info_offset, 4);
    put_be(file, 56, header.sort_info_offset, 4);
    std::copy(header.type.begin(), header.type.end(), file.begin() + 60);
    std::copy_n("pQRV", 4, file.begin() + 64);
    put_be(file, 76, static_cast<uint32_t>(records.size()), 2);
    for (size_t i = 0; i < records.size(); ++i) {
        put_be(file, 78 + 8 * i, static_cast<uint32_t>(file.size()), 4);
        put_be(file, 78 + 8 * i + 5, records[i].unique_id, 3);
        file.insert(file.end(), records[i].bytes.begin(), records[i].bytes.end());
    }
    return file;
}

// A scenario database: the code records, the text records and the tail, with the unique IDs
// of their kinds.
inline std::vector<uint8_t> made_scenario(const std::vector<std::vector<uint8_t>>& code,
                                          const std::vector<std::vector<uint8_t>>& texts = {{0, 0}},
                                          std::vector<uint8_t> tail = {0, 0, 0, 0}) {
    std::vector<MadeRecord> records;
    for (size_t i = 0; i < code.size(); ++i)
        records.push_back({static_cast<uint32_t>(0x34F300 + i), code[i]});
    for (size_t j = 0; j < texts.size(); ++j)
        records.push_back({static_cast<uint32_t>(0x34F400 + j), texts[j]});
    records.push_back({static_cast<uint32_t>(0x34F400 + texts.size()), std::move(tail)});
    return made_database({.type = "aSNX"}, records);
}

}  // namespace morvick
