#pragma once

#include <array>
#include <cstdint>

#include "image/codec/record_format.h"

namespace morvick {

// The 256 candidate displacements of the LZ record coders. Entries 0..31 lie short_back[k]
// units back; entry k from 32 on lies rows_back[k / 32] rows up and column_shift[k % 32] units
// to the right (left when negative) of the coded position.
inline constexpr int kCandidateCount = 256;
inline constexpr int kShortCandidates = 32;

inline constexpr std::array<int32_t, 32> short_back = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                       12, 13, 14, 15, 16, 18, 20, 22, 24, 26, 28,
                                                       30, 32, 34, 36, 38, 40, 42, 44, 46, 48};

// Index 0 is not used: entries 0..31 are the short ones.
inline constexpr std::array<int32_t, 8> rows_back = {0, 1, 2, 3, 4, 6, 8, 10};

inline constexpr std::array<int32_t, 32> column_shift = {
    22, 20, 18, 16, 14, 12, 10, 8,  7,   6,   5,   4,   3,   2,   1,   0,
    -1, -2, -3, -4, -5, -6, -7, -8, -10, -12, -14, -16, -18, -20, -22, -24};

struct CandidatePair {
    uint8_t first;
    uint8_t second;
};

// The row-fitted coder exchanges these pairs, in this order, so that the sixteen entries a
// one-byte match can name are the nearest neighbours above and beside the coded position.
inline constexpr std::array<CandidatePair, 14> type3_swaps = {{{2, 47},
                                                               {3, 79},
                                                               {4, 46},
                                                               {5, 48},
                                                               {6, 77},
                                                               {7, 81},
                                                               {8, 44},
                                                               {9, 50},
                                                               {10, 110},
                                                               {11, 112},
                                                               {12, 83},
                                                               {13, 75},
                                                               {14, 143},
                                                               {15, 141}}};

// Displacements back, in units, by entry. They can be 0 or negative for rows shorter than
// 23 units; such entries point forward and are never used.
using CandidateTable = std::array<int64_t, kCandidateCount>;

// Displacement of entry k in the plain table built for rows of row_length units.
constexpr int64_t candidate_displacement(int k, int64_t row_length) {
    if (k < kShortCandidates) return short_back[k];
    return rows_back[k / 32] * row_length - column_shift[k % 32];
}

// The row length of the byte coder's table: 320 with the high-resolution flag, otherwise 160,
// whatever the picture's own width.
inline int64_t type2_row_length(uint8_t mode) {
    return (mode & kModeHighResolution) != 0 ? 320 : 160;
}

// The plain table for rows of row_length units.
CandidateTable build_candidate_table(int64_t row_length);

// The table of the row-fitted coder: the plain table for the picture's width with the
// type3_swaps pairs exchanged.
CandidateTable build_type3_table(int64_t width);

}  // namespace morvick
