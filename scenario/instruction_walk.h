#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "scenario/byte_code.h"
#include "scenario/segment_table.h"

namespace morvick {

// A complemented piece as the walkers see it: the bytes actually read.
struct PieceView {
    const uint8_t* data = nullptr;
    size_t length = 0;
};

// Where a walk gathers the texts of the string lists of a piece: each list's strings one
// after another. A piece's lists never hold more bytes than the piece, so the buffer keeps
// kPieceCapacity bytes, and is cleared for each piece; past them it has room for the last
// chunk a copy stores.
class ListTexts {
  public:
    ListTexts() : bytes_(std::make_unique_for_overwrite<char[]>(kPieceCapacity + kChunkSlack)) {}

    void clear() { size_ = 0; }
    size_t size() const { return size_; }
    std::string_view text(size_t from, size_t to) const {
        return std::string_view(bytes_.get() + from, to - from);
    }
    // Where a text gathered here starts.
    size_t offset_of(std::string_view text) const {
        return static_cast<size_t>(text.data() - bytes_.get());
    }
    // Finds the end of the string that starts at `from` in a piece of `length` bytes, as
    // string_end does, and appends the string's bytes, or as many as fit; returns the
    // position of its terminator. A string without one (the position is then `length`)
    // appends nothing.
    size_t gather_string(const uint8_t* piece, size_t length, size_t from) {
        char* const to = bytes_.get() + size_;
        const size_t room = kPieceCapacity - size_;
        size_t at = from;
        // Whole chunks are stored, the terminator's too: its bytes past the string lie
        // beyond the size, where the next string goes.
        while (at < length && length - at >= 8 && at - from < room) {
            const uint64_t chunk = load_chunk(piece + at);
            std::memcpy(to + (at - from), &chunk, 8);
            const uint64_t zeros = zero_byte_mask(chunk);
            if (zeros != 0) {
                const size_t end = at + first_marked_byte(zeros);
                size_ += std::min(end - from, room);
                return end;
            }
            at += 8;
        }
        for (; at < length && piece[at] != 0; ++at) {
            if (at - from < room) to[at - from] = static_cast<char>(piece[at]);
        }
        if (at < length) size_ += std::min(at - from, room);
        return at < length ? at : length;
    }
    void truncate(size_t size) { size_ = std::min(size, size_); }

  private:
    static constexpr size_t kChunkSlack = 8;

    std::unique_ptr<char[]> bytes_;
    size_t size_ = 0;
};

// One source instruction, its operands as they stand in the piece.
struct Instruction {
    size_t offset = 0;  // of the opcode word, from the start of the piece
    size_t next = 0;    // where the next instruction begins
    int32_t opcode = 0;
    size_t row = kBareRow;  // of the opcode table
    const OpcodeLayout* layout = &kOpcodeLayouts[kBareRow];
    // Word operands in source order; only the first layout->words belong to it.
    std::array<int32_t, kMaxWords> words{};
    // String operands without their terminators, in source order (not the list's strings);
    // only the first layout->strings belong to it.
    std::array<std::string_view, kMaxStrings> strings{};
    // The list, for a row with one: the bytes of its n strings, terminators included, and
    // its text, gathered in the walk's ListTexts.
    size_t list_at = 0;
    size_t list_end = 0;
    std::string_view list_text;
    bool marked = false;  // the mark word followed the list and was consumed
};

// Which text of an instruction for_each_text shows: a string by its index, or the list's.
inline constexpr size_t kListText = kMaxStrings;

// The texts an instruction registers, in the one order every pass registers them: its list's
// text first, then its first layout->texts strings in source order. visit(text, which) is
// called for each; `which` is the string's index, or kListText.
template <class Visit>
void for_each_text(const Instruction& in, Visit&& visit) {
    if (in.layout->has_list) visit(in.list_text, kListText);
    for (size_t i = 0; i < in.layout->texts; ++i) visit(in.strings[i], i);
}

// The decoding is kept in this header so that each walker's loop has it inlined: the walk
// is the hot loop of every pass.
namespace walk_detail {

inline int32_t load_word(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}

// The source length of each row whose operands are all words, 0 for the other rows. The
// walk is a chain of loads, each position found from the opcode at the one before: this
// small table keeps the common step to one load of the opcode and one of its length.
constexpr std::array<uint8_t, kOpcodeLayouts.size()> make_fixed_lengths() {
    std::array<uint8_t, kOpcodeLayouts.size()> lengths{};
    for (size_t row = 0; row < kOpcodeLayouts.size(); ++row) {
        const OpcodeLayout& layout = kOpcodeLayouts[row];
        if (layout.words_only) lengths[row] = static_cast<uint8_t>(kWordSize * (1 + layout.words));
    }
    return lengths;
}

inline constexpr std::array<uint8_t, kOpcodeLayouts.size()> kFixedLengths = make_fixed_lengths();

// Reads operands one after another, each only when it lies wholly inside the piece.
class OperandReader {
  public:
    OperandReader(PieceView piece, size_t at, Instruction& out, ListTexts& lists)
        : piece_(piece), at_(at), out_(out), lists_(lists) {}

    size_t position() const { return at_; }

    template <Operand operand>
    bool read() {
        if constexpr (operand == Operand::word) return word();
        if constexpr (operand == Operand::string) return string();
        if constexpr (operand == Operand::list) return list();
    }

  private:
    bool word() {
        if (piece_.length - at_ < kWordSize) return false;
        out_.words[words_++] = load_word(piece_.data + at_);
        at_ += kWordSize;
        return true;
    }

    bool string() {
        const size_t end = string_end(piece_.data, piece_.length, at_);
        if (end >= piece_.length) return false;
        out_.strings[strings_++] =
            std::string_view(reinterpret_cast<const char*>(piece_.data + at_), end - at_);
        at_ = end + 1;
        return true;
    }

    // The count word, that many strings, then the mark word if the next word lies inside
    // the piece and is the mark word. The strings are gathered as they are read.
    bool list() {
        if (piece_.length - at_ < kWordSize) return false;
        const int32_t count = load_word(piece_.data + at_);
        at_ += kWordSize;
        out_.list_at = at_;
        const size_t gathered = lists_.size();
        for (int32_t i = 0; i < count; ++i) {
            const size_t end = lists_.gather_string(piece_.data, piece_.length, at_);
            if (end >= piece_.length) {
                lists_.truncate(gathered);
                return false;
            }
            at_ = end + 1;
        }
        out_.list_end = at_;
        out_.list_text = lists_.text(gathered, lists_.size());
        out_.marked = piece_.length - at_ >= kWordSize && load_word(piece_.data + at_) == kMarkWord;
        if (out_.marked) at_ += kWordSize;
        return true;
    }

    PieceView piece_;
    size_t at_;
    Instruction& out_;
    ListTexts& lists_;
    uint8_t words_ = 0;
    uint8_t strings_ = 0;
};

// The operands of one row, read in the order of its source list: each row gets its own
// reader made from its list when the program is compiled, so that reading an instruction
// takes one jump to its row's code rather than a branch per operand kind.
// Returns where the next instruction begins, or 0 when the operands are cut off.
template <size_t row>
size_t read_row(PieceView piece, size_t at, Instruction& out, ListTexts& lists) {
    OperandReader reader(piece, at, out, lists);
    const bool whole = [&reader]<size_t... i>(std::index_sequence<i...>) {
        return (reader.read<kOpcodeLayouts[row].source[i]>() && ...);
    }
    (std::make_index_sequence<kOpcodeLayouts[row].source_count>{});
    out.next = reader.position();
    return whole ? out.next : 0;
}

using RowReader = size_t (*)(PieceView piece, size_t at, Instruction& out, ListTexts& lists);

template <size_t... rows>
constexpr std::array<RowReader, sizeof...(rows)> make_row_readers(std::index_sequence<rows...>) {
    return {&read_row<rows>...};
}

inline constexpr std::array<RowReader, kOpcodeLayouts.size()> kRowReaders =
    make_row_readers(std::make_index_sequence<kOpcodeLayouts.size()>{});

}  // namespace walk_detail

// Reads the instruction whose opcode word begins at `at` and returns where the next one
// begins. 0 when the instruction is cut off by the end of the piece (an operand runs past
// it or a string has no terminator); `out` is then not a whole instruction. The position
// is returned rather than only stored in `out`, so that the walk's chain from one
// instruction to the next stays in registers.
inline size_t decode_instruction(PieceView piece, size_t at, Instruction& out, ListTexts& lists) {
    using namespace walk_detail;
    out.offset = at;
    if (at > piece.length || piece.length - at < kWordSize) return 0;
    const uint8_t* p = piece.data + at;
    out.opcode = load_word(p);
    out.row = opcode_row(out.opcode);
    out.layout = &kOpcodeLayouts[out.row];
    // Most instructions are words only: with room for the longest of them, all candidate
    // words are read without a branch on their count.
    const size_t fixed = kFixedLengths[out.row];
    if (fixed != 0 && piece.length - at >= kLongestWordsInstruction) {
        out.words = {load_word(p + 4), load_word(p + 8), load_word(p + 12), load_word(p + 16)};
        out.next = at + fixed;
        return at + fixed;
    }
    // Strings, a list, or too near the end of the piece to read the words at once.
    return kRowReaders[out.row](piece, at + kWordSize, out, lists);
}

// Walks the instructions of a piece in order, from the first one after the header word
// while the position lies before the end, gathering the piece's list texts in `lists`.
// Returns false when the walk stopped at an instruction cut off by the end of the piece
// (which is not visited): the piece is damaged.
template <class Visit>
bool walk_piece(PieceView piece, ListTexts& lists, Visit&& visit) {
    lists.clear();
    Instruction instruction;
    size_t position = kFirstInstruction;
    while (position < piece.length) {
        const size_t next = decode_instruction(piece, position, instruction, lists);
        if (next == 0) return false;
        visit(static_cast<const Instruction&>(instruction));
        position = next;
    }
    return true;
}

}  // namespace morvick
