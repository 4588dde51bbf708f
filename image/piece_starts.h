#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "job/file_access.h"

namespace morvick {

// Where the pictures of an image archive begin, found by walking the PNG chunk structure
// of each piece (plain or complemented) through its IEND.
struct PieceStarts {
    std::vector<uint64_t> starts;  // increasing; the last piece runs to the end of the file
    bool ok = false;               // false: the archive is not a sequence of pieces
    std::string error;             // user-facing message when !ok
};

PieceStarts find_piece_starts(const InputFile& archive);

}  // namespace morvick
