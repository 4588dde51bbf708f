#include "scenario/instruction_walk.h"

#include "scenario/segment_table.h"

namespace morvick {

void append_list_text(PieceView piece, const Instruction& instruction, std::string& to) {
    size_t at = instruction.list_at;
    while (at < instruction.list_end) {
        const size_t end = string_end(piece.data, instruction.list_end, at);
        to.append(reinterpret_cast<const char*>(piece.data + at), end - at);
        at = end + 1;
    }
}

}  // namespace morvick
