#pragma once

// An independent reader of "qrv_sc.pdb": reads the PDB layout back with the read-back reader
// and checks the code records instruction by instruction against the text records, without
// using the converter's code: of the byte code it takes only the opcode names.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "inspect/pdb_reader.h"
#include "pdb/pdb_layout.h"
#include "scenario/byte_code.h"
#include "support/testing/database_records.h"

namespace morvick::testing {

struct ScenarioFile {
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> ids;
    std::vector<std::vector<uint8_t>> records;
    size_t code_records = 0;
    size_t text_records = 0;
    size_t jumps = 0;       // jump operands checked
    size_t references = 0;  // text references checked
    size_t marked = 0;      // references with the mark bit
};

inline uint32_t read_be(const std::vector<uint8_t>& bytes, size_t at, int width) {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) value = value << 8 | bytes[at + static_cast<size_t>(i)];
    return value;
}

// Bytes of each target instruction, opcode byte included; every other opcode is one byte.
inline size_t target_length(uint8_t opcode) {
    switch (opcode) {
        case target_opcode(Opcode::word_plus_one):
        case target_opcode(Opcode::jump_9):
        case target_opcode(Opcode::byte_pair):
        case target_opcode(Opcode::jump_15):
        case target_opcode(Opcode::label_and_byte_30):
        case target_opcode(Opcode::jump_31):
        case target_opcode(Opcode::jump_34):
        case target_opcode(Opcode::label_pair_43):
        case target_opcode(Opcode::label_and_byte_44):
        case target_opcode(Opcode::label_pair_45):
            return 3;
        case target_opcode(Opcode::long_word):
        case target_opcode(Opcode::word_and_byte):
        case target_opcode(Opcode::text):
            return 4;
        case target_opcode(Opcode::word_triple):
            return 6;
        case target_opcode(Opcode::byte_5):
        case target_opcode(Opcode::byte_6):
        case target_opcode(Opcode::byte_18):
        case target_opcode(Opcode::byte_22):
        case target_opcode(Opcode::byte_23):
        case target_opcode(Opcode::label):
            return 2;
        case target_opcode(Opcode::text_list):
            return 5;
        case target_opcode(Opcode::three_way_jump):
            return 7;
        default:
            return 1;  // 17 and every bare opcode
    }
}

// Parses the file and checks it; returns an empty text when it is sound, else what is
// wrong. Every jump must land on an instruction start of its record or be 0, every text
// reference on the start of a text in its text record.
inline std::string check_scenario_file(const std::vector<uint8_t>& file, size_t code_records,
                                       ScenarioFile& out) {
    const DatabaseRecords read = database_records(file);
    if (!read.ok) return "not a sound database";
    const PdbHeader& head = read.file.header;
    const std::string name(head.name.begin(), head.name.end());
    if (name != std::string("PalmQRV sc File") + std::string(17, '\0')) return "name";
    if (head.attributes != 0 || head.version != 0) return "attributes or version";
    if (head.creation_date != 0xAF000000u || head.modification_date != 0xAF000000u) return "dates";
    if (head.backup_date != 0 || head.modification_number != 0 || head.app_info_offset != 0 ||
        head.sort_info_offset != 0)
        return "a zero header field";
    const std::string codes = std::string(head.type.begin(), head.type.end()) +
                              std::string(head.creator.begin(), head.creator.end());
    if (codes != "aSNXpQRV") return "type or creator";
    if (head.unique_id_seed != 0 || head.next_record_list != 0) return "seed or next list";
    const size_t count = read.records.size();
    if (count < code_records + 2) return "too few records";
    const size_t first_data = kPdbHeaderSize + kPdbEntrySize * count + kPdbGapSize;
    if (file.size() < first_data + 4) return "shorter than its record list";
    if (file[first_data - 2] != 0 || file[first_data - 1] != 0) return "gap bytes";
    out.code_records = code_records;
    out.text_records = count - code_records - 1;
    for (size_t i = 0; i < count; ++i) {
        out.offsets.push_back(read.file.records[i].offset);
        out.ids.push_back(read.id_word(i));
    }
    if (out.offsets[0] != first_data) return "first record offset";
    for (size_t i = 0; i < count; ++i) {
        const uint32_t expected_id = i < code_records
                                         ? 0x34F300 + static_cast<uint32_t>(i)
                                         : 0x34F400 + static_cast<uint32_t>(i - code_records);
        if (out.ids[i] != expected_id) return "unique ID of record " + std::to_string(i);
        if (out.offsets[i] % 2 != 0) return "odd offset of record " + std::to_string(i);
    }
    out.records = read.records;
    if (out.records.back() != std::vector<uint8_t>(4, 0)) return "tail record";

    // Text records: texts back to back, each non-empty and terminated, the first record
    // after two zero bytes, each record possibly ending with one pad byte.
    std::vector<std::set<uint32_t>> text_starts(out.text_records);
    for (size_t j = 0; j < out.text_records; ++j) {
        const std::vector<uint8_t>& record = out.records[code_records + j];
        if (record.size() % 2 != 0) return "odd text record " + std::to_string(j);
        size_t at = 0;
        if (j == 0) {
            if (record.size() < 2 || record[0] != 0 || record[1] != 0) return "leading zeros";
            at = 2;
        }
        while (at < record.size()) {
            if (record[at] == 0) {
                if (at + 1 != record.size()) return "empty text in record " + std::to_string(j);
                break;
            }
            text_starts[j].insert(static_cast<uint32_t>(at));
            while (at < record.size() && record[at] != 0) ++at;
            if (at == record.size()) return "unterminated text in record " + std::to_string(j);
            ++at;
        }
    }

    auto check_reference = [&](uint32_t reference, bool may_mark) -> bool {
        if ((reference & 0x800000) != 0) {
            if (!may_mark) return false;
            ++out.marked;
        }
        const uint32_t record = (reference >> 16) & 0x7F;
        const uint32_t offset = reference & 0xFFFF;
        ++out.references;
        return record < out.text_records && text_starts[record].count(offset) != 0;
    };

    for (size_t i = 0; i < code_records; ++i) {
        const std::vector<uint8_t>& record = out.records[i];
        if (record.size() % 2 != 0) return "odd code record " + std::to_string(i);
        std::set<uint32_t> starts;
        std::vector<size_t> positions;
        size_t at = 0;
        while (at < record.size()) {
            // A last single zero byte is the pad of an odd record or a bare opcode 0; it may
            // be named by a jump either way.
            if (at + 1 == record.size() && record[at] == 0) {
                starts.insert(static_cast<uint32_t>(at));
                break;
            }
            const size_t length = target_length(record[at]);
            if (at + length > record.size())
                return "instruction cut in record " + std::to_string(i);
            starts.insert(static_cast<uint32_t>(at));
            positions.push_back(at);
            at += length;
        }
        for (size_t position : positions) {
            const uint8_t opcode = record[position];
            std::vector<uint32_t> jumps;
            if (opcode == target_opcode(Opcode::jump_9) ||
                opcode == target_opcode(Opcode::jump_15) ||
                opcode == target_opcode(Opcode::jump_31) ||
                opcode == target_opcode(Opcode::jump_34)) {
                jumps.push_back(read_be(record, position + 1, 2));
            } else if (opcode == target_opcode(Opcode::three_way_jump)) {
                for (size_t k = 0; k < 3; ++k)
                    jumps.push_back(read_be(record, position + 1 + 2 * k, 2));
            } else if (opcode == target_opcode(Opcode::text_list)) {
                if (!check_reference(read_be(record, position + 2, 3), true)) {
                    return "reference in record " + std::to_string(i) + " at " +
                           std::to_string(position);
                }
            } else if (opcode == target_opcode(Opcode::text)) {
                if (!check_reference(read_be(record, position + 1, 3), false)) {
                    return "reference in record " + std::to_string(i) + " at " +
                           std::to_string(position);
                }
            }
            for (uint32_t target : jumps) {
                ++out.jumps;
                if (target != 0 && starts.count(target) == 0) {
                    return "jump in record " + std::to_string(i) + " at " +
                           std::to_string(position);
                }
            }
        }
    }
    return {};
}

}  // namespace morvick::testing
