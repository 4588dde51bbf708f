#include <algorithm>

#include "image/codec/lz_candidates.h"
#include "image/codec/record_coders.h"

namespace morvick {

namespace {

// The first entry with the greatest length at position c, each measured up to kLzMeasureCap
// bytes; an entry that reaches the cap ends the search. The displacements grow with the
// entry, so the walk ends at the first one that reaches before byte 0. A length below
// kMatchMin yields a literal whichever entry gave it, so the walk only looks for longer ones,
// and only for an entry longer than the kept one: the unit at the kept length is tested first.
Match find_match(const uint8_t* px, int64_t n, int64_t c, const CandidateTable& table) {
    const int64_t limit = std::min(kLzMeasureCap, n - c);
    Match best;
    if (limit < kMatchMin) return best;
    int64_t need = kMatchMin - 1;  // a replacing entry must be longer than this
    for (int k = 0; k < kCandidateCount; ++k) {
        const int64_t d = table[k];
        if (d > c) break;
        if (px[c + need] != px[c + need - d]) continue;
        const int64_t length = match_length<1>(px, c, d, limit);
        if (length <= need) continue;
        best = {k, length};
        need = length;
        if (length == limit) break;
    }
    return best;
}

}  // namespace

// Type 2: LZ coding of width x height bytes against the fixed table for rows of kLzRowLength
// bytes (kLzHighResolutionRowLength with the high-resolution flag), whatever the picture's
// own width.
CompressedRecord compress_lz(const ReducedImage& image, std::span<uint8_t> output) {
    RecordWriter writer(output);
    write_short_header(image, writer);
    const int64_t n = unit_count(image);
    // A picture without bytes has no first literal: the record is the header alone.
    if (n == 0) return finish_record(writer, true);

    const CandidateTable table = build_candidate_table(type2_row_length(image.output_mode));
    const uint8_t* px = image.pixels;
    LzState state;
    state.pending = 1;  // byte 0 is always a literal
    int64_t c = 1;
    while (c < n) {
        // The last code is a match: packed literals could only reach its first byte, which
        // then lies past the stored record too.
        if (writer.past_buffer()) break;
        const Match match = find_match(px, n, c, table);
        if (!match.found()) {
            ++state.pending;
            ++c;
            continue;
        }
        flush_literals<1>(px + c - state.pending, kLzLiteralRunMax, state, writer);
        // The search measures one byte more than a match codes.
        const Match coded{match.entry, std::min(match.length, kLongMatchMax)};
        write_match(coded, state, writer);
        c += coded.length;
    }
    flush_literals<1>(px + c - state.pending, kLzLiteralRunMax, state, writer);
    return finish_record(writer, true);
}

}  // namespace morvick
