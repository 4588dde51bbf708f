#include "scenario/instruction_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace morvick {

namespace {

// Stores the four bytes of value at p, most significant first.
inline void store_be32(uint8_t* p, uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    std::memcpy(p, bytes, 4);
}

// How put_word_fields writes the fields of a row that need nothing but the instruction's
// words: field i takes the low width[i] bytes of (its word + plus[i]), or of its word / 5
// where fifth[i] is all ones. Absent fields have width 0.
struct WordFields {
    std::array<uint8_t, kMaxTargetFields> operand{};
    std::array<uint8_t, kMaxTargetFields> width{};
    std::array<uint32_t, kMaxTargetFields> plus{};
    std::array<uint32_t, kMaxTargetFields> fifth{};
};

constexpr std::array<WordFields, kOpcodeLayouts.size()> make_word_fields() {
    std::array<WordFields, kOpcodeLayouts.size()> plans{};
    for (size_t row = 0; row < kOpcodeLayouts.size(); ++row) {
        const OpcodeLayout& layout = kOpcodeLayouts[row];
        if (layout.looks_up) continue;
        for (size_t i = 0; i < layout.target_count; ++i) {
            const TargetField field = layout.target[i];
            plans[row].operand[i] = field.operand;
            plans[row].width[i] = emit_width(field.emit);
            plans[row].plus[i] = field.emit == Emit::wide_plus_one ? 1 : 0;
            plans[row].fifth[i] = field.emit == Emit::wide_fifth ? ~uint32_t{0} : 0;
        }
    }
    return plans;
}

constexpr std::array<WordFields, kOpcodeLayouts.size()> kWordFields = make_word_fields();

// Writes the word fields of a row that looks nothing up. The kinds of fields alternate
// unpredictably from one instruction to the next, so they are written without a branch on
// them: each field stores four bytes, its value's bytes first, and the cursor moves on by
// its width, so that the next field (or instruction) overwrites the rest.
inline uint8_t* put_word_fields(uint8_t* cursor, const Instruction& in) {
    const WordFields& plan = kWordFields[in.row];
    for (size_t i = 0; i < kMaxTargetFields; ++i) {
        const int32_t word = in.words[plan.operand[i]];
        const auto fifth = static_cast<uint32_t>(word / 5);
        const uint32_t plain = static_cast<uint32_t>(word) + plan.plus[i];
        const uint32_t value = (fifth & plan.fifth[i]) | (plain & ~plan.fifth[i]);
        // The low `width` bytes of the value at the top of the word; nothing for width 0.
        const unsigned shift = 32 - 8 * unsigned{plan.width[i]};
        store_be32(cursor, static_cast<uint32_t>(uint64_t{value} << shift));
        cursor += plan.width[i];
    }
    return cursor;
}

// Writes one field of a row that looks something up. Jumps and texts get their place in
// the record now and their bytes once the piece is walked.
class FieldWriter {
  public:
    FieldWriter(PieceView piece, PieceEncoding& encoding, const uint8_t* record)
        : piece_(piece), encoding_(encoding), record_(record) {}

    void put(uint8_t*& cursor, TargetField field, const Instruction& in) const {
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
                encoding_.jumps.push_back({offset_of(cursor), word});
                cursor += emit_width(field.emit);
                break;
            case Emit::label:
                put_u8(cursor, label_code(in.strings[field.operand]));
                break;
            case Emit::text: {
                const std::string_view text = in.strings[field.operand];
                const uint32_t begin = offset_in_piece(text.data());
                encoding_.texts.push_back({offset_of(cursor), begin,
                                           begin + static_cast<uint32_t>(text.size()), false,
                                           false});
                cursor += emit_width(field.emit);
                break;
            }
            case Emit::list_text:
                encoding_.texts.push_back({offset_of(cursor), static_cast<uint32_t>(in.list_at),
                                           static_cast<uint32_t>(in.list_end), true, in.marked});
                cursor += emit_width(field.emit);
                break;
        }
    }

  private:
    uint32_t offset_of(const uint8_t* cursor) const {
        return static_cast<uint32_t>(cursor - record_);
    }
    uint32_t offset_in_piece(const char* p) const {
        return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(p) - piece_.data);
    }

    PieceView piece_;
    PieceEncoding& encoding_;
    const uint8_t* record_;
};

// The walk: every instruction placed in the map and written, jumps and texts left open.
// Returns the bytes written; `complete` tells whether the walk met damage.
size_t write_code(PieceView piece, PieceEncoding& encoding, uint8_t* record, bool& complete) {
    encoding.map.start_piece(piece.length);
    encoding.jumps.clear();
    encoding.texts.clear();
    const FieldWriter writer(piece, encoding, record);
    uint8_t* cursor = record;
    complete = walk_piece(piece, [&](const Instruction& in) {
        encoding.map.place(in.offset, static_cast<uint32_t>(cursor - record));
        *cursor++ = target_opcode(in.opcode);
        const OpcodeLayout& layout = *in.layout;
        if (!layout.looks_up) {
            cursor = put_word_fields(cursor, in);
            return;
        }
        for (size_t i = 0; i < layout.target_count; ++i) writer.put(cursor, layout.target[i], in);
    });
    return static_cast<size_t>(cursor - record);
}

void fill_jumps(const PieceEncoding& encoding, uint8_t* record) {
    for (const JumpField& jump : encoding.jumps) {
        uint8_t* at = record + jump.at;
        put_u16(at, jump_target(encoding.map, jump.operand));
    }
}

void fill_texts(PieceView piece, PieceEncoding& encoding, TextTable& texts, JobReporter& reporter,
                uint8_t* record) {
    for (const TextField& field : encoding.texts) {
        uint32_t reference = 0;
        if (field.list) {
            Instruction list;
            list.list_at = field.begin;
            list.list_end = field.end;
            encoding.list_text.clear();
            append_list_text(piece, list, encoding.list_text);
            reference = find_text_reference(texts, reporter, encoding.list_text);
            if (field.marked) reference += kReferenceMark;
        } else {
            const std::string_view text(reinterpret_cast<const char*>(piece.data + field.begin),
                                        field.end - field.begin);
            reference = find_text_reference(texts, reporter, text);
        }
        uint8_t* at = record + field.at;
        put_u24(at, reference);
    }
}

}  // namespace

OffsetMap::OffsetMap() : entries_(std::make_unique_for_overwrite<uint16_t[]>(kPieceCapacity)) {}

void OffsetMap::start_piece(size_t length) {
    length_ = std::min(length, kPieceCapacity);
    std::fill_n(entries_.get(), length_, kNone);
}

uint16_t jump_target(const OffsetMap& map, int32_t operand) {
    if (operand < 0 || static_cast<size_t>(operand) >= map.length()) return kNoJumpTarget;
    const uint16_t target = map.at(static_cast<size_t>(operand));
    return target == OffsetMap::kNone ? kNoJumpTarget : target;
}

EncodeResult encode_piece(PieceView piece, PieceEncoding& encoding, TextTable& texts,
                          JobReporter& reporter, std::span<uint8_t> out, size_t max_length) {
    EncodeResult result;
    if (piece.length > kPieceCapacity || out.size() < record_room(piece.length)) {
        result.walk.complete = false;
        result.texts_filled = false;
        return result;
    }
    uint8_t* const record = out.data();
    result.code_size = write_code(piece, encoding, record, result.walk.complete);
    result.length = (result.code_size + 1) & ~size_t{1};
    if (result.code_size % 2 != 0) record[result.code_size] = 0;
    fill_jumps(encoding, record);
    if (result.length > max_length) {
        result.texts_filled = false;
        return result;
    }
    fill_texts(piece, encoding, texts, reporter, record);
    result.walk.failure = texts.failure();
    return result;
}

}  // namespace morvick
