#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "job/job_reporter.h"
#include "scenario/byte_code.h"
#include "scenario/instruction_walk.h"
#include "scenario/text_table.h"

namespace morvick {

// Where each instruction of the current piece starts in its code record, indexed by the
// byte offset of its source opcode word. Offsets where no instruction starts hold all ones.
// Entries keep the 16 bits a jump target has; a record long enough to need more is refused
// before it is encoded.
struct OffsetMap {
    std::vector<uint16_t> entries;
    // Length of the piece the map was built for; operands at or past it name nothing.
    size_t length = 0;
};

struct OffsetMapResult {
    size_t code_size = 0;  // bytes of byte code, before rounding the record to even
    bool complete = true;  // false: the walk stopped at a damaged instruction
};

// Pass 2: fills the map for the piece (all ones first) and sums the target sizes.
OffsetMapResult build_offset_map(PieceView piece, OffsetMap& map);

// The record offset of the instruction a jump operand names; kNoJumpTarget for an operand
// that names no instruction start of the piece.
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

struct EncodeResult {
    size_t length = 0;  // bytes appended, even
    PieceWalk walk;     // whether the walk met damage, or the table failed during it
};

// Pass 3: appends the piece's code record to out, padded to even with a 0 byte. Texts are
// looked up in the laid-out table; list_text is the walker's buffer for string lists.
EncodeResult encode_piece(PieceView piece, const OffsetMap& map, TextTable& texts,
                          JobReporter& reporter, std::vector<uint8_t>& out, std::string& list_text);

}  // namespace morvick
