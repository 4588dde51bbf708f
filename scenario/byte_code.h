#pragma once

// The scenario byte code, both sides of it.
//
// Source: a script piece is a 32-bit header word followed by instructions back to back. An
// instruction is a little-endian opcode word and its operands: words, zero-terminated
// strings, or (one opcode) a string list.
//
// Target: each source instruction becomes one instruction of the code record of its piece,
// its opcode byte (the low 8 bits of the opcode word) followed by big-endian operand bytes.
//
// One table row per opcode names its source operands, the target fields made from them and
// which of its strings are texts; the walkers read the source by the row and the encoder
// writes the target by it, so the size the offset map counts and the bytes the encoder
// writes come from the same row.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace morvick {

// ---- Source instructions ----

// The first instruction follows the header word of the piece.
inline constexpr size_t kFirstInstruction = 4;
// Bytes of an opcode word and of every word operand.
inline constexpr size_t kWordSize = 4;

// The source opcodes that have operands, named after what their target code carries; the
// number in a name tells apart opcodes of the same form. Every other opcode value (0, 1,
// negative values and values above 45 included) is a bare opcode word: one target byte.
enum class Opcode : int32_t {
    word_plus_one = 2,       // u16 of the word + 1
    long_word = 3,           // u24 of the word
    word_triple = 4,         // u8, u16 of the second + 1, u16 of the third / 5
    byte_5 = 5,              // u8 of the word
    byte_6 = 6,              //
    text_list = 8,           // u8 of the word, the reference of the list's text
    jump_9 = 9,              // the record offset of the jump word's target
    word_and_byte = 13,      // u16 and u8 of the two words
    byte_pair = 14,          // u8 of each of the two words
    jump_15 = 15,            //
    dropped_string = 17,     // nothing: the string and both words are dropped
    byte_18 = 18,            //
    byte_22 = 22,            //
    byte_23 = 23,            //
    text = 25,               // the reference of the string; the word before it is dropped
    three_way_jump = 26,     // three jump words' targets; the fourth word is dropped
    label_and_byte_30 = 30,  // label code of the string, u8 of the word; the string is a text
    jump_31 = 31,            //
    jump_34 = 34,            //
    label = 37,              // label code of the string; the string is a text
    label_pair_43 = 43,      // label codes of the two strings; both strings are texts
    label_and_byte_44 = 44,  // as 30, but the string is no text
    label_pair_45 = 45,      //
};

// Opcode values at or past this one are all bare.
inline constexpr size_t kOpcodeTableSize = 46;
// The row of the table that every value outside it reads: a bare opcode.
inline constexpr size_t kBareRow = kOpcodeTableSize;

enum class Operand : uint8_t {
    word,    // a 32-bit little-endian signed word at any byte position; jump words are words
    string,  // the bytes up to a zero terminator, which the next operand follows
    list,    // a count word n, then n strings; its text is the strings one after another
};

// The word after a string list that marks its text. It belongs to the instruction only
// when it equals this value; any other word is the next instruction's opcode.
inline constexpr int32_t kMarkWord = 1;

// ---- Target fields ----

enum class Emit : uint8_t {
    byte,           // low 8 bits of a word
    wide,           // low 16 bits of a word
    wide_plus_one,  // low 16 bits of the word + 1
    wide_fifth,     // low 16 bits of the word / 5, a signed division truncating toward zero
    long_word,      // low 24 bits of a word
    jump,           // the 16-bit record offset of the instruction the jump word names
    label,          // the one-byte label code of a string
    text,           // the 24-bit TextReference of a string
    list_text,      // the 24-bit TextReference of the list's text, marked when the mark word
                    // follows the list
};

constexpr uint8_t emit_width(Emit emit) {
    switch (emit) {
        case Emit::byte:
        case Emit::label:
            return 1;
        case Emit::wide:
        case Emit::wide_plus_one:
        case Emit::wide_fifth:
        case Emit::jump:
            return 2;
        case Emit::long_word:
        case Emit::text:
        case Emit::list_text:
            return 3;
    }
    return 0;
}

// Where a target field comes from: the index among the words of the instruction, or among
// its strings for labels and texts. The list of list_text needs no index.
struct TargetField {
    Emit emit = Emit::byte;
    uint8_t operand = 0;
};

inline constexpr size_t kMaxWords = 4;
inline constexpr size_t kMaxStrings = 2;
inline constexpr size_t kMaxOperands = 4;
inline constexpr size_t kMaxTargetFields = 3;

// The row of one opcode. Only source, target and texts are given; the rest follows from them.
struct OpcodeLayout {
    std::array<Operand, kMaxOperands> source{};
    uint8_t source_count = 0;
    std::array<TargetField, kMaxTargetFields> target{};
    uint8_t target_count = 0;
    // Pass 1 registers the first `texts` strings as texts; a list's text always.
    uint8_t texts = 0;

    uint8_t words = 0;    // word operands
    uint8_t strings = 0;  // string operands, the list's strings not counted
    bool has_list = false;
    bool words_only = true;  // no strings and no list: the operands have a fixed length
    // Whether a target field needs more than the instruction's words.
    bool looks_up = false;
    uint8_t target_size = 1;  // the opcode byte and the target fields
};

constexpr OpcodeLayout opcode_layout(std::initializer_list<Operand> source,
                                     std::initializer_list<TargetField> target, uint8_t texts = 0) {
    OpcodeLayout layout;
    for (Operand operand : source) {
        layout.source[layout.source_count++] = operand;
        layout.words += operand == Operand::word;
        layout.strings += operand == Operand::string;
        layout.has_list = layout.has_list || operand == Operand::list;
        layout.words_only = layout.words_only && operand == Operand::word;
    }
    for (TargetField field : target) {
        layout.target[layout.target_count++] = field;
        layout.target_size += emit_width(field.emit);
        layout.looks_up = layout.looks_up || field.emit == Emit::jump ||
                          field.emit == Emit::label || field.emit == Emit::text ||
                          field.emit == Emit::list_text;
    }
    layout.texts = texts;
    return layout;
}

// The value of an opcode's opcode word.
constexpr int32_t opcode_word(Opcode opcode) {
    return static_cast<int32_t>(opcode);
}

constexpr size_t opcode_index(Opcode opcode) {
    return static_cast<size_t>(opcode);
}

// The target opcode byte of a source opcode: the low 8 bits of its opcode word.
constexpr uint8_t target_opcode(int32_t opcode_word) {
    return static_cast<uint8_t>(opcode_word);
}
constexpr uint8_t target_opcode(Opcode opcode) {
    return target_opcode(opcode_word(opcode));
}

// One row per opcode value below kOpcodeTableSize, then the row of kBareRow.
constexpr std::array<OpcodeLayout, kOpcodeTableSize + 1> make_opcode_layouts() {
    using enum Operand;
    constexpr auto field = [](Emit emit, uint8_t operand = 0) {
        return TargetField{emit, operand};
    };
    std::array<OpcodeLayout, kOpcodeTableSize + 1> t{};
    auto row = [&t](Opcode opcode) -> OpcodeLayout& { return t[opcode_index(opcode)]; };

    row(Opcode::word_plus_one) = opcode_layout({word}, {field(Emit::wide_plus_one)});
    row(Opcode::long_word) = opcode_layout({word}, {field(Emit::long_word)});
    row(Opcode::word_triple) = opcode_layout(
        {word, word, word},
        {field(Emit::byte, 0), field(Emit::wide_plus_one, 1), field(Emit::wide_fifth, 2)});
    for (Opcode opcode :
         {Opcode::byte_5, Opcode::byte_6, Opcode::byte_18, Opcode::byte_22, Opcode::byte_23}) {
        row(opcode) = opcode_layout({word}, {field(Emit::byte)});
    }
    row(Opcode::text_list) =
        opcode_layout({word, list}, {field(Emit::byte), field(Emit::list_text)});
    for (Opcode opcode : {Opcode::jump_9, Opcode::jump_15, Opcode::jump_31, Opcode::jump_34}) {
        row(opcode) = opcode_layout({word}, {field(Emit::jump)});
    }
    row(Opcode::word_and_byte) =
        opcode_layout({word, word}, {field(Emit::wide, 0), field(Emit::byte, 1)});
    row(Opcode::byte_pair) =
        opcode_layout({word, word}, {field(Emit::byte, 0), field(Emit::byte, 1)});
    row(Opcode::dropped_string) = opcode_layout({string, word, word}, {});
    row(Opcode::text) = opcode_layout({word, string}, {field(Emit::text)}, 1);
    row(Opcode::three_way_jump) =
        opcode_layout({word, word, word, word},
                      {field(Emit::jump, 0), field(Emit::jump, 1), field(Emit::jump, 2)});
    row(Opcode::label_and_byte_30) =
        opcode_layout({string, word}, {field(Emit::label), field(Emit::byte)}, 1);
    row(Opcode::label_and_byte_44) =
        opcode_layout({string, word}, {field(Emit::label), field(Emit::byte)});
    row(Opcode::label) = opcode_layout({string}, {field(Emit::label)}, 1);
    for (Opcode opcode : {Opcode::label_pair_43, Opcode::label_pair_45}) {
        row(opcode) =
            opcode_layout({string, string}, {field(Emit::label, 0), field(Emit::label, 1)}, 2);
    }
    return t;
}

inline constexpr std::array<OpcodeLayout, kOpcodeTableSize + 1> kOpcodeLayouts =
    make_opcode_layouts();

// The row of an opcode value; negative values read kBareRow like the large ones.
constexpr size_t opcode_row(int32_t opcode) {
    const auto value = static_cast<uint32_t>(opcode);
    return value < kOpcodeTableSize ? value : kBareRow;
}

constexpr const OpcodeLayout& layout_of(int32_t opcode) {
    return kOpcodeLayouts[opcode_row(opcode)];
}

// The fewest source bytes an instruction of the row can take: its opcode word, its words,
// a terminator per string, a count word for the list.
constexpr size_t shortest_source(const OpcodeLayout& layout) {
    return kWordSize * (1 + layout.words + (layout.has_list ? 1 : 0)) + layout.strings;
}

// The fewest source bytes behind each text field of a code record: a piece of n bytes gives
// at most n / kSourcePerTextField of them.
constexpr size_t source_per_text_field() {
    size_t fewest = SIZE_MAX;
    for (const OpcodeLayout& layout : kOpcodeLayouts) {
        size_t fields = 0;
        for (size_t i = 0; i < layout.target_count; ++i) {
            fields +=
                layout.target[i].emit == Emit::text || layout.target[i].emit == Emit::list_text;
        }
        if (fields > 0) fewest = std::min(fewest, shortest_source(layout) / fields);
    }
    return fewest;
}
inline constexpr size_t kSourcePerTextField = source_per_text_field();
static_assert(kSourcePerTextField >= 1);

// Every row is well formed: its fields name operands it has, only strings it has are
// texts, a text field's string is one of them (pass 3 looks up only texts that pass 1
// registered), and its target code is never longer than its shortest source, so that a
// code record fits in the length of its piece.
constexpr bool layouts_are_sound() {
    for (const OpcodeLayout& layout : kOpcodeLayouts) {
        if (layout.texts > layout.strings) return false;
        if (layout.target_size > shortest_source(layout)) return false;
        for (size_t i = 0; i < layout.target_count; ++i) {
            const TargetField field = layout.target[i];
            const bool from_string = field.emit == Emit::label || field.emit == Emit::text;
            if (field.emit == Emit::list_text) {
                if (!layout.has_list) return false;
            } else if (field.emit == Emit::text && field.operand >= layout.texts) {
                return false;
            } else if (field.operand >= (from_string ? layout.strings : layout.words)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(layouts_are_sound());

// A words-only instruction is never longer than this: the walkers read that many bytes at
// once when the piece has them.
inline constexpr size_t kLongestWordsInstruction = kWordSize * (1 + kMaxWords);

// ---- Labels ----

struct Label {
    std::string_view name;
    uint8_t code;
};

// Looked up in this order, byte for byte and case included. No name has the code 0x1E.
inline constexpr std::array<Label, 27> kLabels = {{
    {"CLEAR", 0x80}, {"me01", 0x81},      {"me02", 0x82},  {"me03", 0x83},  {"me04", 0x84},
    {"me05", 0x85},  {"gameCLEAR", 0x00}, {"CL", 0x01},    {"NEXT", 0x02},  {"f0101", 0x10},
    {"f0201", 0x11}, {"f0202", 0x12},     {"f0301", 0x13}, {"f0401", 0x14}, {"f0501", 0x15},
    {"f0502", 0x16}, {"f0601", 0x17},     {"f0801", 0x18}, {"f0802", 0x19}, {"f1001", 0x1A},
    {"f1002", 0x1B}, {"f1003", 0x1C},     {"f1201", 0x1D}, {"f1202", 0x1F}, {"f1301", 0x20},
    {"f1302", 0x21}, {"f1401", 0x22},
}};

// The code of a name not in the table.
inline constexpr uint8_t kUnknownLabel = 0xFF;

// A name of up to 16 bytes as two integers and its length, so that the table is searched
// with integer comparisons rather than a byte comparison per name.
struct LabelKey {
    uint64_t low = 0;
    uint64_t high = 0;
    size_t length = 0;
};
inline constexpr size_t kLongestLabelKey = 16;

constexpr LabelKey label_key(std::string_view name) {
    LabelKey key;
    key.length = name.size();
    for (size_t i = 0; i < name.size() && i < kLongestLabelKey; ++i) {
        const uint64_t byte = static_cast<uint8_t>(name[i]);
        if (i < 8) {
            key.low |= byte << (8 * i);
        } else {
            key.high |= byte << (8 * (i - 8));
        }
    }
    return key;
}

constexpr std::array<LabelKey, kLabels.size()> make_label_keys() {
    std::array<LabelKey, kLabels.size()> keys{};
    for (size_t i = 0; i < kLabels.size(); ++i) keys[i] = label_key(kLabels[i].name);
    return keys;
}
inline constexpr std::array<LabelKey, kLabels.size()> kLabelKeys = make_label_keys();

constexpr bool label_names_fit_keys() {
    for (const Label& label : kLabels) {
        if (label.name.size() > kLongestLabelKey) return false;
    }
    return true;
}
static_assert(label_names_fit_keys());

constexpr uint8_t label_code(std::string_view name) {
    if (name.size() > kLongestLabelKey) return kUnknownLabel;
    const LabelKey key = label_key(name);
    for (size_t i = 0; i < kLabels.size(); ++i) {
        const LabelKey& known = kLabelKeys[i];
        if (known.low == key.low && known.high == key.high && known.length == key.length) {
            return kLabels[i].code;
        }
    }
    return kUnknownLabel;
}

// ---- Text references and record limits ----

// A TextReference: the text record number in bits 16 to 22, the offset of the text in its
// record in bits 0 to 15, and bit 23 set for a marked list text.
inline constexpr uint32_t kTextRecordSpan = 65536;
inline constexpr uint32_t kReferenceMark = 0x800000;

// A text record is closed after the text that carries its fill past this many bytes.
inline constexpr uint32_t kTextRecordFill = 32768;
// The text record starts and the end of the text area share 32 entries.
inline constexpr size_t kMaxTextRecords = 31;

// Jump targets are 16-bit offsets inside their code record.
inline constexpr size_t kMaxCodeRecord = 65536;
// A jump word that names no instruction start of its piece gives record offset 0.
inline constexpr uint16_t kNoJumpTarget = 0;

// The code record starts and their end share 256 entries.
inline constexpr size_t kMaxScenarioPieces = 255;
inline constexpr size_t kCodeAreaCapacity = 8388608;

}  // namespace morvick
