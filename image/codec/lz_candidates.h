#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "image/codec/record_format.h"

namespace morvick {

// Displacements back, in units, by entry. They can be 0 or negative for rows shorter than
// 23 units; such entries point forward and are never used.
using CandidateTable = std::array<int64_t, kCandidateCount>;

// Displacement of entry k in the plain table built for rows of row_length units.
constexpr int64_t candidate_displacement(int k, int64_t row_length) {
    if (k < kShortCandidates) return short_back[k];
    return rows_back[k / kColumnShifts] * row_length - column_shift[k % kColumnShifts];
}

// The row length of the byte coder's table, whatever the picture's own width.
inline int64_t type2_row_length(OutputMode output_mode) {
    return output_mode.high_resolution ? kLzHighResolutionRowLength : kLzRowLength;
}

// The plain table for rows of row_length units.
constexpr CandidateTable build_candidate_table(int64_t row_length) {
    CandidateTable table{};
    for (int k = 0; k < kCandidateCount; ++k) table[k] = candidate_displacement(k, row_length);
    return table;
}

// The table of the row-fitted coder: the plain table for the picture's width with the
// type3_swaps pairs exchanged.
constexpr CandidateTable build_type3_table(int64_t width) {
    CandidateTable table = build_candidate_table(width);
    for (const CandidatePair& pair : type3_swaps) std::swap(table[pair.first], table[pair.second]);
    return table;
}

}  // namespace morvick
