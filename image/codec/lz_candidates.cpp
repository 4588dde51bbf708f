/*
 * Turns a row length into the table of match displacements, indexed by entry number.
 */
#include "image/codec/lz_candidates.h"

#include <utility>

namespace morvick {

CandidateTable build_candidate_table(int64_t row_length) {
    CandidateTable table{};
    for (int k = 0; k < kCandidateCount; ++k) table[k] = candidate_displacement(k, row_length);
    return table;
}

// The type-3 search's exchanged() follows one swap per entry, so no entry may stand in two pairs.
CandidateTable build_type3_table(int64_t width) {
    CandidateTable table = build_candidate_table(width);
    for (const CandidatePair& pair : type3_swaps) std::swap(table[pair.first], table[pair.second]);
    return table;
}

}  // namespace morvick
