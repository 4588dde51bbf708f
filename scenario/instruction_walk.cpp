#include "scenario/instruction_walk.h"

#include "scenario/segment_table.h"

namespace morvick {

size_t list_text_length(const Instruction& instruction) {
    if (instruction.list_count <= 0) return 0;
    // Each string of the list ends with exactly one zero byte.
    return instruction.list_end - instruction.list_at - static_cast<size_t>(instruction.list_count);
}

void append_list_text(PieceView piece, const Instruction& instruction, std::string& to) {
    size_t at = instruction.list_at;
    while (at < instruction.list_end) {
        const size_t end = string_end(piece.data, instruction.list_end, at);
        to.append(reinterpret_cast<const char*>(piece.data + at), end - at);
        at = end + 1;
    }
}

}  // namespace morvick
