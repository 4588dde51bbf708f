#include "scenario/instruction_encoder.h"

#include <algorithm>
#include <array>

namespace morvick {

namespace {

struct Label {
    std::string_view name;
    uint8_t code;
};

// Looked up in this order; a name not listed gets 0xFF. No name has the code 0x1E.
constexpr std::array<Label, 27> kLabels = {{
    {"CLEAR", 0x80}, {"me01", 0x81},      {"me02", 0x82},  {"me03", 0x83},  {"me04", 0x84},
    {"me05", 0x85},  {"gameCLEAR", 0x00}, {"CL", 0x01},    {"NEXT", 0x02},  {"f0101", 0x10},
    {"f0201", 0x11}, {"f0202", 0x12},     {"f0301", 0x13}, {"f0401", 0x14}, {"f0501", 0x15},
    {"f0502", 0x16}, {"f0601", 0x17},     {"f0801", 0x18}, {"f0802", 0x19}, {"f1001", 0x1A},
    {"f1002", 0x1B}, {"f1003", 0x1C},     {"f1201", 0x1D}, {"f1202", 0x1F}, {"f1301", 0x20},
    {"f1302", 0x21}, {"f1401", 0x22},
}};

constexpr uint16_t kNoInstruction = 0xFFFF;

}  // namespace

OffsetMapResult build_offset_map(PieceView piece, OffsetMap& map) {
    if (map.entries.size() < piece.length) map.entries.resize(piece.length);
    std::fill_n(map.entries.begin(), piece.length, kNoInstruction);
    map.length = piece.length;
    OffsetMapResult result;
    uint32_t position = 0;
    result.complete = walk_piece(piece, [&](const Instruction& instruction) {
        map.entries[instruction.offset] = static_cast<uint16_t>(position);
        position += instruction.target_size;
    });
    result.code_size = position;
    return result;
}

uint16_t jump_target(const OffsetMap& map, int32_t operand) {
    if (operand < 0 || static_cast<size_t>(operand) >= map.length) return 0;
    const uint16_t target = map.entries[static_cast<size_t>(operand)];
    return target == kNoInstruction ? 0 : target;
}

uint8_t label_code(std::string_view name) {
    for (const Label& label : kLabels) {
        if (label.name == name) return label.code;
    }
    return 0xFF;
}

EncodeResult encode_piece(PieceView piece, const OffsetMap& map, TextTable& texts,
                          JobReporter& reporter, std::vector<uint8_t>& out,
                          std::string& list_text) {
    const size_t start = out.size();
    // No instruction's byte code is longer than its source (the opcode word alone is four
    // bytes), so the record, with its pad byte, fits in the piece's length plus one.
    out.resize(start + piece.length + 1);
    uint8_t* const first = out.data() + start;
    uint8_t* cursor = first;
    EncodeResult result;
    result.walk.complete = walk_piece(piece, [&](const Instruction& in) {
        const auto word = [&](size_t i) { return static_cast<uint32_t>(in.words[i]); };
        put_u8(cursor, static_cast<uint32_t>(in.opcode));
        switch (in.opcode) {
            case 2:
                put_u16(cursor, word(0) + 1);
                break;
            case 3:
                put_u24(cursor, word(0));
                break;
            case 4:
                put_u8(cursor, word(0));
                put_u16(cursor, word(1) + 1);
                put_u16(cursor, static_cast<uint32_t>(in.words[2] / 5));
                break;
            case 5:
            case 6:
            case 18:
            case 22:
            case 23:
                put_u8(cursor, word(0));
                break;
            case 8: {
                put_u8(cursor, word(0));
                list_text.clear();
                append_list_text(piece, in, list_text);
                uint32_t reference = find_text_reference(texts, reporter, list_text);
                if (in.marked) reference += kReferenceMark;
                put_u24(cursor, reference);
                break;
            }
            case 9:
            case 15:
            case 31:
            case 34:
                put_u16(cursor, jump_target(map, in.words[0]));
                break;
            case 13:
                put_u16(cursor, word(0));
                put_u8(cursor, word(1));
                break;
            case 14:
                put_u8(cursor, word(0));
                put_u8(cursor, word(1));
                break;
            case 25:
                put_u24(cursor, find_text_reference(texts, reporter, in.strings[0]));
                break;
            case 26:
                put_u16(cursor, jump_target(map, in.words[0]));
                put_u16(cursor, jump_target(map, in.words[1]));
                put_u16(cursor, jump_target(map, in.words[2]));
                break;
            case 30:
            case 44:
                put_u8(cursor, label_code(in.strings[0]));
                put_u8(cursor, word(0));
                break;
            case 37:
                put_u8(cursor, label_code(in.strings[0]));
                break;
            case 43:
            case 45:
                put_u8(cursor, label_code(in.strings[0]));
                put_u8(cursor, label_code(in.strings[1]));
                break;
            default:
                // 17 drops its operands; every other value is a bare opcode.
                break;
        }
    });
    size_t length = static_cast<size_t>(cursor - first);
    if (length % 2 != 0) first[length++] = 0;
    out.resize(start + length);
    result.length = length;
    result.walk.failure = texts.failure();
    return result;
}

}  // namespace morvick
