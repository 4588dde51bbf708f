#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/page_prefault.h"
#include "scenario/byte_code.h"
#include "scenario/instruction_walk.h"
#include "scenario/segment_table.h"
#include "scenario/text_table.h"

namespace morvick {

// Where each instruction of the current piece starts in its code record, by the byte
// offset of its source opcode word; offsets where no instruction starts read as kNone.
// Entries keep the 16 bits a jump target has: a record long enough to need more is refused
// before it is used. Covers pieces of up to kPieceCapacity bytes.
//
// Instructions start at least an opcode word apart, so each group of four offsets holds at
// most one start: one entry per group keeps the start's record offset and its place in the
// group, a byte of map for each byte of the piece.
class OffsetMap {
  public:
    static constexpr uint16_t kNone = 0xFFFF;

    OffsetMap();

    // Starts the map of a piece of `length` bytes (at most kPieceCapacity): no offset of it
    // is an instruction start yet.
    void start_piece(size_t length);
    // Makes `offset`, which lies in the piece, an instruction start; a later start in the
    // same group of four offsets would take the group's entry.
    void place(size_t offset, uint32_t record_offset) {
        entries_[offset / kWordSize] =
            static_cast<uint32_t>(offset % kWordSize) << 16 | (record_offset & 0xFFFF);
    }
    // The entry of an offset: kNone where no instruction of the piece starts.
    uint16_t at(size_t offset) const {
        if (offset >= length_) return kNone;
        const uint32_t entry = entries_[offset / kWordSize];
        return entry >> 16 == offset % kWordSize ? static_cast<uint16_t>(entry) : kNone;
    }
    size_t length() const { return length_; }

  private:
    // A group without a start: its place never matches an offset.
    static constexpr uint32_t kEmptyGroup = 0xFFFFFFFF;
    // One group of kWordSize offsets for each word of the longest piece.
    static constexpr size_t kGroups = kPieceCapacity / kWordSize;

    std::unique_ptr<uint32_t[]> entries_;
    PrefaultedPrefix entries_ready_;
    size_t length_ = 0;
};

// The record offset of the instruction a jump operand names; kNoJumpTarget for an operand
// that names no instruction start of the piece, or whose start has the entry kNone.
uint16_t jump_target(const OffsetMap& map, int32_t operand);

// Big-endian emitters of the low 8, 16 or 24 bits of a value at the cursor, which they
// advance.
inline void put_u8(uint8_t*& cursor, uint32_t value) {
    *cursor++ = static_cast<uint8_t>(value);
}
inline void put_u16(uint8_t*& cursor, uint32_t value) {
    put_u8(cursor, value >> 8);
    put_u8(cursor, value);
}
inline void put_u24(uint8_t*& cursor, uint32_t value) {
    put_u8(cursor, value >> 16);
    put_u8(cursor, value >> 8);
    put_u8(cursor, value);
}

// A jump field waiting for the map of the whole piece, and a text field waiting for its
// TextReference; `at` is the field's offset in the record.
struct JumpField {
    uint32_t at = 0;
    int32_t operand = 0;
};
struct TextField {
    uint32_t at = 0;
    // The string as offsets into the piece, or a list's text as offsets into the walk's
    // ListTexts.
    uint32_t begin = 0;
    uint32_t end = 0;
    bool list = false;
    bool marked = false;
    // How registering the text in the same walk ended (a record whose text fields are left
    // open only).
    Registration first;
};

// Writes a text field's TextReference (mark bit clear) at `at`, with the mark added for a
// marked field: the one place the field's bytes are made, whenever they are filled in.
inline void put_text_reference(uint8_t* at, uint32_t reference, bool marked) {
    put_u24(at, marked ? reference + kReferenceMark : reference);
}

// What encoding a piece works with besides the piece and the record: kept from piece to
// piece, so that pieces allocate nothing once the lists have grown to the largest piece.
struct PieceEncoding {
    OffsetMap map;
    std::vector<JumpField> jumps;
    std::vector<TextField> texts;
    ListTexts lists;
    // The refusals of the walks' registrations and lookups, in order, added to until the
    // conversion tells them.
    Refusals refusals;
};

// Bytes past the record that the encoder may write into (and then leaves to the next
// record): `out` of encode_piece holds at least record_room(piece length) bytes.
inline constexpr size_t kRecordSlack = 8;
constexpr size_t record_room(size_t piece_length) {
    // No instruction's byte code is longer than its source (byte_code.h checks every row),
    // so the record with its pad byte fits in the piece's length plus one.
    return piece_length + 1 + kRecordSlack;
}

struct EncodeResult {
    size_t code_size = 0;  // bytes of byte code, before rounding the record to even
    size_t length = 0;     // the record's length: code_size rounded up to even
    // False when the record is longer than the caller allows: its texts were not looked up
    // and its bytes are not a record.
    bool texts_filled = true;
    PieceWalk walk;  // whether the walk met damage, or the table failed filling the texts
};

// Encodes one piece in a single walk: writes its code record at the start of `out`, places
// every instruction in the map, then fills in the jump targets from the map of the whole
// piece and pads the record to even with a 0 byte. A piece longer than kPieceCapacity, or an
// `out` smaller than record_room of it, gives an empty, incomplete record.
//
// encode_piece (passes 2 and 3) then looks the texts up in the laid-out table, in source
// order, and fills in their references, when the record takes at most max_length bytes;
// walk.failure is the table's failure after the lookups.
EncodeResult encode_piece(PieceView piece, PieceEncoding& encoding, TextTable& texts,
                          std::span<uint8_t> out, size_t max_length = kMaxCodeRecord);

// encode_piece_with_open_texts (pass 1) registers the texts in the same walk, in the order of
// for_each_text, and leaves their fields open: encoding.texts lists them with their
// registrations, for repeat_text_reference once the texts are laid out. Its bytes are those of
// encode_piece but for the open text fields; no length limit applies, and walk.failure is the
// table's failure after the registrations.
EncodeResult encode_piece_with_open_texts(PieceView piece, PieceEncoding& encoding,
                                          TextTable& texts, std::span<uint8_t> out);

}  // namespace morvick
