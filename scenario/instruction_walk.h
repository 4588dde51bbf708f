#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scenario/segment_table.h"

namespace morvick {

// A complemented piece as the walkers see it: the bytes actually read.
struct PieceView {
    const uint8_t* data = nullptr;
    size_t length = 0;
};

// The first instruction follows the 32-bit header word of the piece.
inline constexpr size_t kFirstInstruction = 4;

// The word following an opcode-8 string list that marks its text.
inline constexpr int32_t kMarkWord = 1;

// One source instruction, its operands as they stand in the piece.
struct Instruction {
    size_t offset = 0;  // of the opcode word, from the start of the piece
    size_t next = 0;    // where the next instruction begins
    int32_t opcode = 0;
    uint8_t target_size = 1;  // bytes of its byte code in the code record
    // Word and jump operands, in source order; only the first word_count belong to it.
    std::array<int32_t, 4> words{};
    uint8_t word_count = 0;
    // String operands, without their terminators, in source order (not opcode 8's list);
    // only the first string_count belong to it.
    std::array<std::string_view, 2> strings{};
    uint8_t string_count = 0;
    // Opcode 8: the bytes of the n strings of its list, terminators included.
    size_t list_at = 0;
    size_t list_end = 0;
    bool marked = false;  // opcode 8 followed by the mark word, which it consumed
};

// The source layout of the opcodes. Kept in this header so that each walker's loop has the
// decoding inlined: the walk is the hot loop of every pass.
namespace walk_detail {

// How the operands after the opcode word are laid out.
enum class Shape : uint8_t {
    words,         // `words` words (jump operands are words too)
    list,          // a word, then the string list and the optional mark word (8)
    string_words,  // a string, then `words` words (17, 30, 44)
    word_string,   // a word, then a string (25)
    strings,       // `strings` strings (37, 43, 45)
};

struct OpcodeLayout {
    Shape shape = Shape::words;
    uint8_t words = 0;
    uint8_t strings = 0;
    uint8_t target_size = 1;
};

// The source layout and target size of every opcode that has operands; all other opcode
// values are a bare opcode word and one target byte.
constexpr std::array<OpcodeLayout, 46> make_layouts() {
    using S = Shape;
    std::array<OpcodeLayout, 46> layouts{};
    layouts[2] = {S::words, 1, 0, 3};
    layouts[3] = {S::words, 1, 0, 4};
    layouts[4] = {S::words, 3, 0, 6};
    layouts[5] = {S::words, 1, 0, 2};
    layouts[6] = {S::words, 1, 0, 2};
    layouts[8] = {S::list, 1, 0, 5};
    layouts[9] = {S::words, 1, 0, 3};
    layouts[13] = {S::words, 2, 0, 4};
    layouts[14] = {S::words, 2, 0, 3};
    layouts[15] = {S::words, 1, 0, 3};
    layouts[17] = {S::string_words, 2, 1, 1};
    layouts[18] = {S::words, 1, 0, 2};
    layouts[22] = {S::words, 1, 0, 2};
    layouts[23] = {S::words, 1, 0, 2};
    layouts[25] = {S::word_string, 1, 1, 4};
    layouts[26] = {S::words, 4, 0, 7};
    layouts[30] = {S::string_words, 1, 1, 3};
    layouts[31] = {S::words, 1, 0, 3};
    layouts[34] = {S::words, 1, 0, 3};
    layouts[37] = {S::strings, 0, 1, 2};
    layouts[43] = {S::strings, 0, 2, 3};
    layouts[44] = {S::string_words, 1, 1, 3};
    layouts[45] = {S::strings, 0, 2, 3};
    return layouts;
}

inline constexpr std::array<OpcodeLayout, 46> kLayouts = make_layouts();
inline constexpr OpcodeLayout kBareOpcode{};

inline const OpcodeLayout& layout_of(int32_t opcode) {
    if (opcode < 0 || opcode >= static_cast<int32_t>(kLayouts.size())) return kBareOpcode;
    return kLayouts[static_cast<size_t>(opcode)];
}

inline int32_t load_word(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}

// Reads operands one after another, each only when it lies wholly inside the piece.
class OperandReader {
  public:
    OperandReader(PieceView piece, size_t at, Instruction& out)
        : piece_(piece), at_(at), out_(out) {}

    size_t position() const { return at_; }

    bool words(uint8_t count) {
        if (piece_.length - at_ < size_t{4} * count) return false;
        for (uint8_t i = 0; i < count; ++i) {
            out_.words[out_.word_count++] = load_word(piece_.data + at_);
            at_ += 4;
        }
        return true;
    }

    bool string() {
        const size_t end = string_end(piece_.data, piece_.length, at_);
        if (end >= piece_.length) return false;
        out_.strings[out_.string_count++] =
            std::string_view(reinterpret_cast<const char*>(piece_.data + at_), end - at_);
        at_ = end + 1;
        return true;
    }

    // A count word, that many strings, then the mark word if the next word lies inside the
    // piece and equals 1.
    bool list() {
        if (piece_.length - at_ < 4) return false;
        const int32_t count = load_word(piece_.data + at_);
        at_ += 4;
        out_.list_at = at_;
        for (int32_t i = 0; i < count; ++i) {
            const size_t end = string_end(piece_.data, piece_.length, at_);
            if (end >= piece_.length) return false;
            at_ = end + 1;
        }
        out_.list_end = at_;
        if (piece_.length - at_ >= 4 && load_word(piece_.data + at_) == kMarkWord) {
            out_.marked = true;
            at_ += 4;
        }
        return true;
    }

  private:
    PieceView piece_;
    size_t at_;
    Instruction& out_;
};

inline bool read_operands(const OpcodeLayout& layout, OperandReader& read) {
    switch (layout.shape) {
        case Shape::words:
            return read.words(layout.words);
        case Shape::list:
            return read.words(1) && read.list();
        case Shape::string_words:
            return read.string() && read.words(layout.words);
        case Shape::word_string:
            return read.words(1) && read.string();
        case Shape::strings:
            return read.string() && (layout.strings < 2 || read.string());
    }
    return false;
}

}  // namespace walk_detail

// Length of the instruction's byte code in the code record, its opcode byte included.
inline uint32_t target_size(int32_t opcode) {
    return walk_detail::layout_of(opcode).target_size;
}

// Reads the instruction whose opcode word begins at `at`. False when the instruction is
// cut off by the end of the piece (an operand runs past it or a string has no terminator);
// `out` is then not a whole instruction.
inline bool decode_instruction(PieceView piece, size_t at, Instruction& out) {
    using namespace walk_detail;
    // Only the counts are reset: operands past them are not part of this instruction.
    out.offset = at;
    out.string_count = 0;
    out.list_at = out.list_end = 0;
    out.marked = false;
    if (at > piece.length || piece.length - at < 4) {
        out.word_count = 0;
        return false;
    }
    const uint8_t* p = piece.data + at;
    out.opcode = load_word(p);
    const OpcodeLayout& layout = layout_of(out.opcode);
    out.target_size = layout.target_size;
    // Most instructions are words only: with room for the largest of them, the four
    // candidate words are read without a branch on their count.
    if (layout.shape == Shape::words && piece.length - at >= 20) {
        out.words = {load_word(p + 4), load_word(p + 8), load_word(p + 12), load_word(p + 16)};
        out.word_count = layout.words;
        out.next = at + 4 + size_t{4} * layout.words;
        return true;
    }
    out.word_count = 0;
    OperandReader read(piece, at + 4, out);
    const bool whole = read_operands(layout, read);
    out.next = read.position();
    return whole;
}

// The text of an opcode-8 string list: its strings one after another, without separators.
void append_list_text(PieceView piece, const Instruction& instruction, std::string& to);

// Walks the instructions of a piece in order, from the first one after the header word
// while the position lies before the end. Returns false when the walk stopped at an
// instruction cut off by the end of the piece (which is not visited): the piece is damaged.
template <class Visit>
bool walk_piece(PieceView piece, Visit&& visit) {
    Instruction instruction;
    size_t position = kFirstInstruction;
    while (position < piece.length) {
        if (!decode_instruction(piece, position, instruction)) return false;
        visit(static_cast<const Instruction&>(instruction));
        position = instruction.next;
    }
    return true;
}

}  // namespace morvick
