#include "scenario/instruction_encoder.h"

#include <algorithm>

namespace morvick {

namespace {

constexpr uint16_t kNoInstruction = 0xFFFF;

// What one target field needs besides the instruction itself.
struct FieldContext {
    PieceView piece;
    const OffsetMap& map;
    TextTable& texts;
    JobReporter& reporter;
    std::string& list_text;
};

uint32_t list_text_reference(const Instruction& in, FieldContext& context) {
    context.list_text.clear();
    append_list_text(context.piece, in, context.list_text);
    const uint32_t reference =
        find_text_reference(context.texts, context.reporter, context.list_text);
    return in.marked ? reference + kReferenceMark : reference;
}

void put_field(uint8_t*& cursor, TargetField field, const Instruction& in, FieldContext& context) {
    const int32_t word = in.words[field.operand];
    const auto bits = static_cast<uint32_t>(word);
    switch (field.emit) {
        case Emit::byte:
            put_u8(cursor, bits);
            break;
        case Emit::wide:
            put_u16(cursor, bits);
            break;
        case Emit::wide_plus_one:
            put_u16(cursor, bits + 1);
            break;
        case Emit::wide_fifth:
            put_u16(cursor, static_cast<uint32_t>(word / 5));
            break;
        case Emit::long_word:
            put_u24(cursor, bits);
            break;
        case Emit::jump:
            put_u16(cursor, jump_target(context.map, word));
            break;
        case Emit::label:
            put_u8(cursor, label_code(in.strings[field.operand]));
            break;
        case Emit::text:
            put_u24(cursor, find_text_reference(context.texts, context.reporter,
                                                in.strings[field.operand]));
            break;
        case Emit::list_text:
            put_u24(cursor, list_text_reference(in, context));
            break;
    }
}

}  // namespace

OffsetMapResult build_offset_map(PieceView piece, OffsetMap& map) {
    if (map.entries.size() < piece.length) map.entries.resize(piece.length);
    std::fill_n(map.entries.begin(), piece.length, kNoInstruction);
    map.length = piece.length;
    OffsetMapResult result;
    uint32_t position = 0;
    result.complete = walk_piece(piece, [&](const Instruction& instruction) {
        map.entries[instruction.offset] = static_cast<uint16_t>(position);
        position += instruction.layout->target_size;
    });
    result.code_size = position;
    return result;
}

uint16_t jump_target(const OffsetMap& map, int32_t operand) {
    if (operand < 0 || static_cast<size_t>(operand) >= map.length) return kNoJumpTarget;
    const uint16_t target = map.entries[static_cast<size_t>(operand)];
    return target == kNoInstruction ? kNoJumpTarget : target;
}

EncodeResult encode_piece(PieceView piece, const OffsetMap& map, TextTable& texts,
                          JobReporter& reporter, std::vector<uint8_t>& out,
                          std::string& list_text) {
    const size_t start = out.size();
    // No instruction's byte code is longer than its source (byte_code.h checks every row),
    // so the record, with its pad byte, fits in the piece's length plus one.
    out.resize(start + piece.length + 1);
    uint8_t* const first = out.data() + start;
    uint8_t* cursor = first;
    FieldContext context{piece, map, texts, reporter, list_text};
    EncodeResult result;
    result.walk.complete = walk_piece(piece, [&](const Instruction& in) {
        put_u8(cursor, static_cast<uint32_t>(in.opcode));
        const OpcodeLayout& layout = *in.layout;
        for (size_t i = 0; i < layout.target_count; ++i) {
            put_field(cursor, layout.target[i], in, context);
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
