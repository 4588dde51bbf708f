#include "scenario/instruction_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace morvick {

namespace {

// How put_word_row writes an instruction of a row that needs nothing but its words: its
// opcode byte and its fields, all in one 64-bit big-endian word. Field i takes word i +
// plus[i], or, where fifth[i] is all ones, the fifth of word divided (a row divides one
// word at most), keeps the bits of mask[i] (its width) and moves up by shift[i] to its
// place after the opcode byte and the fields before it. Absent fields have mask 0.
struct WordRow {
    std::array<uint64_t, kMaxTargetFields> mask{};
    std::array<uint8_t, kMaxTargetFields> shift{};
    std::array<uint32_t, kMaxTargetFields> plus{};
    std::array<uint32_t, kMaxTargetFields> fifth{};
    uint8_t divided = 0;
};

// A words-only instruction's code fits the 64-bit word.
constexpr size_t kWordRowBytes = 8;

constexpr std::array<WordRow, kOpcodeLayouts.size()> make_word_rows() {
    std::array<WordRow, kOpcodeLayouts.size()> rows{};
    for (size_t row = 0; row < kOpcodeLayouts.size(); ++row) {
        const OpcodeLayout& layout = kOpcodeLayouts[row];
        if (layout.looks_up) continue;
        size_t end = 1;  // bytes up to the end of the field, the opcode byte included
        for (size_t i = 0; i < layout.target_count; ++i) {
            const TargetField field = layout.target[i];
            const size_t width = emit_width(field.emit);
            end += width;
            rows[row].mask[i] = (uint64_t{1} << (8 * width)) - 1;
            rows[row].shift[i] = static_cast<uint8_t>(8 * (kWordRowBytes - end));
            rows[row].plus[i] = field.emit == Emit::wide_plus_one ? 1 : 0;
            rows[row].fifth[i] = field.emit == Emit::wide_fifth ? ~uint32_t{0} : 0;
            if (field.emit == Emit::wide_fifth) rows[row].divided = static_cast<uint8_t>(i);
        }
    }
    return rows;
}

// Field i of a row that looks nothing up takes word i, at most one of its fields divides,
// and its code fits one 64-bit word: put_word_row relies on all three.
constexpr bool word_rows_fit() {
    for (const OpcodeLayout& layout : kOpcodeLayouts) {
        if (layout.looks_up) continue;
        if (layout.target_size > kWordRowBytes) return false;
        size_t fifths = 0;
        for (size_t i = 0; i < layout.target_count; ++i) {
            if (layout.target[i].operand != i) return false;
            fifths += layout.target[i].emit == Emit::wide_fifth;
        }
        if (fifths > 1) return false;
    }
    return true;
}
static_assert(word_rows_fit());

constexpr std::array<WordRow, kOpcodeLayouts.size()> kWordRows = make_word_rows();

// Writes an instruction of a row that looks nothing up, returning the cursor after it. The
// kinds of fields alternate unpredictably from one instruction to the next, so the code is
// put together without a branch on them and stored as eight bytes; the next instruction
// overwrites the bytes past this one.
inline uint8_t* put_word_row(uint8_t* cursor, const Instruction& in) {
    const WordRow& plan = kWordRows[in.row];
    uint64_t code = uint64_t{target_opcode(in.opcode)} << (8 * (kWordRowBytes - 1));
    const auto fifth = static_cast<uint32_t>(in.words[plan.divided] / 5);
    for (size_t i = 0; i < kMaxTargetFields; ++i) {
        const uint32_t plain = static_cast<uint32_t>(in.words[i]) + plan.plus[i];
        const uint32_t value = (fifth & plan.fifth[i]) | (plain & ~plan.fifth[i]);
        code |= (value & plan.mask[i]) << plan.shift[i];
    }
    uint8_t bytes[kWordRowBytes];
    for (size_t i = 0; i < kWordRowBytes; ++i) {
        bytes[i] = static_cast<uint8_t>(code >> (8 * (kWordRowBytes - 1 - i)));
    }
    std::memcpy(cursor, bytes, kWordRowBytes);
    return cursor + in.layout->target_size;
}

// How the texts of one instruction were registered in the walk that writes it, by the index
// for_each_text gives each: its strings', then the list's at kListText.
using InstructionTexts = std::array<Registration, kListText + 1>;

// Rows with texts to register look something up, so that put_word_row never passes one.
constexpr bool texts_look_up() {
    for (const OpcodeLayout& layout : kOpcodeLayouts) {
        if ((layout.texts > 0 || layout.has_list) && !layout.looks_up) return false;
    }
    return true;
}
static_assert(texts_look_up());

// Writes one field of a row that looks something up. Jumps and texts get their place in
// the record now and their bytes once the piece is walked.
class FieldWriter {
  public:
    FieldWriter(PieceView piece, PieceEncoding& encoding, const uint8_t* record)
        : piece_(piece), encoding_(encoding), record_(record) {}

    // `registered` holds the registrations of the instruction's texts, or is empty.
    void put(uint8_t*& cursor, TargetField field, const Instruction& in,
             const InstructionTexts& registered) const {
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
                                           begin + static_cast<uint32_t>(text.size()), false, false,
                                           registered[field.operand]});
                cursor += emit_width(field.emit);
                break;
            }
            case Emit::list_text: {
                const auto begin = static_cast<uint32_t>(encoding_.lists.offset_of(in.list_text));
                encoding_.texts.push_back({offset_of(cursor), begin,
                                           begin + static_cast<uint32_t>(in.list_text.size()), true,
                                           in.marked, registered[kListText]});
                cursor += emit_width(field.emit);
                break;
            }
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
// register_texts(in) registers the texts of an instruction that has some and returns how
// each ended; an instruction without texts is not shown to it.
template <class RegisterTexts>
size_t write_code(PieceView piece, PieceEncoding& encoding, uint8_t* record, bool& complete,
                  RegisterTexts&& register_texts) {
    encoding.map.start_piece(piece.length);
    encoding.jumps.clear();
    encoding.texts.clear();
    const FieldWriter writer(piece, encoding, record);
    uint8_t* cursor = record;
    complete = walk_piece(piece, encoding.lists, [&](const Instruction& in) {
        encoding.map.place(in.offset, static_cast<uint32_t>(cursor - record));
        const OpcodeLayout& layout = *in.layout;
        if (!layout.looks_up) {
            cursor = put_word_row(cursor, in);
            return;
        }
        const InstructionTexts registered =
            layout.texts > 0 || layout.has_list ? register_texts(in) : InstructionTexts{};
        *cursor++ = target_opcode(in.opcode);
        for (size_t i = 0; i < layout.target_count; ++i) {
            writer.put(cursor, layout.target[i], in, registered);
        }
    });
    return static_cast<size_t>(cursor - record);
}

void fill_jumps(const PieceEncoding& encoding, uint8_t* record) {
    for (const JumpField& jump : encoding.jumps) {
        uint8_t* at = record + jump.at;
        put_u16(at, jump_target(encoding.map, jump.operand));
    }
}

// Rounds the record to even with its pad byte and fills in its jump targets.
void finish_record(PieceEncoding& encoding, uint8_t* record, EncodeResult& result) {
    result.length = (result.code_size + 1) & ~size_t{1};
    if (result.code_size % 2 != 0) record[result.code_size] = 0;
    fill_jumps(encoding, record);
}

bool has_room(PieceView piece, std::span<uint8_t> out) {
    return piece.length <= kPieceCapacity && out.size() >= record_room(piece.length);
}

void fill_texts(PieceView piece, PieceEncoding& encoding, TextTable& texts, uint8_t* record) {
    for (const TextField& field : encoding.texts) {
        const std::string_view text =
            field.list ? encoding.lists.text(field.begin, field.end)
                       : std::string_view(reinterpret_cast<const char*>(piece.data) + field.begin,
                                          field.end - field.begin);
        const ReferenceLookup lookup = find_text_reference(texts, text);
        note_refusal(encoding.refusals, lookup.refusal);
        put_text_reference(record + field.at, lookup.reference, field.marked);
    }
}

}  // namespace

OffsetMap::OffsetMap()
    : entries_(std::make_unique_for_overwrite<uint32_t[]>(kGroups)),
      entries_ready_(entries_.get(), kGroups * sizeof(uint32_t)) {}

void OffsetMap::start_piece(size_t length) {
    length_ = std::min(length, kPieceCapacity);
    const size_t groups = (length_ + kWordSize - 1) / kWordSize;
    entries_ready_.reach(groups * sizeof(uint32_t));
    std::fill_n(entries_.get(), groups, kEmptyGroup);
}

uint16_t jump_target(const OffsetMap& map, int32_t operand) {
    if (operand < 0) return kNoJumpTarget;
    const uint16_t target = map.at(static_cast<size_t>(operand));
    return target == OffsetMap::kNone ? kNoJumpTarget : target;
}

EncodeResult encode_piece_with_open_texts(PieceView piece, PieceEncoding& encoding,
                                          TextTable& texts, std::span<uint8_t> out) {
    EncodeResult result;
    result.texts_filled = false;
    if (!has_room(piece, out)) {
        result.walk.complete = false;
        return result;
    }
    const auto register_texts = [&](const Instruction& in) {
        InstructionTexts registered{};
        for_each_text(in, [&](std::string_view text, size_t which) {
            registered[which] = register_text(texts, text);
            note_refusal(encoding.refusals, registered[which].refusal);
        });
        return registered;
    };
    uint8_t* const record = out.data();
    result.code_size = write_code(piece, encoding, record, result.walk.complete, register_texts);
    finish_record(encoding, record, result);
    result.walk.failure = texts.failure();
    return result;
}

EncodeResult encode_piece(PieceView piece, PieceEncoding& encoding, TextTable& texts,
                          std::span<uint8_t> out, size_t max_length) {
    EncodeResult result;
    result.texts_filled = false;
    if (!has_room(piece, out)) {
        result.walk.complete = false;
        return result;
    }
    uint8_t* const record = out.data();
    result.code_size = write_code(piece, encoding, record, result.walk.complete,
                                  [](const Instruction&) { return InstructionTexts{}; });
    finish_record(encoding, record, result);
    if (result.length > max_length) return result;
    fill_texts(piece, encoding, texts, record);
    result.texts_filled = true;
    result.walk.failure = texts.failure();
    return result;
}

}  // namespace morvick
