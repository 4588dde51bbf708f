#include "scenario/instruction_walk.h"

namespace morvick {

void append_list_text(PieceView piece, size_t list_at, size_t list_end, std::string& to) {
    // The list's bytes are its strings, each followed by its terminator, and a string holds
    // no zero byte: dropping the zeros leaves the strings one after another.
    const size_t begin = std::min(list_at, piece.length);
    const size_t end = std::min(list_end, piece.length);
    if (end <= begin) return;
    const size_t old_size = to.size();
    to.resize(old_size + (end - begin));
    char* out = to.data() + old_size;
    size_t written = 0;
    for (size_t at = begin; at < end; ++at) {
        const uint8_t byte = piece.data[at];
        out[written] = static_cast<char>(byte);
        written += byte != 0;
    }
    to.resize(old_size + written);
}

}  // namespace morvick
