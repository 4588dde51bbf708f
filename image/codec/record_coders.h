#pragma once

// The coders behind compress_image and what they share: the bounded record writer and the
// record headers.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "image/codec/compress_image.h"

namespace morvick {

// Writes a record front to back into the record buffer. Bytes that would land past the
// buffer are dropped while the position keeps counting, so the buffer always holds the first
// bytes of the complete stream and nothing is written past it; later changes to a byte
// already inside the buffer (a literal count filled in, packed literals announced) still
// reach it.
struct RecordWriter {
    explicit RecordWriter(std::span<uint8_t> output)
        : data(output.data()),
          capacity(output.size() < kRecordBufferSize ? output.size() : kRecordBufferSize) {}

    void put(uint8_t byte) {
        if (position < capacity) data[position] = byte;
        ++position;
    }
    void put_bytes(const uint8_t* bytes, size_t count) {
        if (count <= capacity && position <= capacity - count) {
            std::memcpy(data + position, bytes, count);
            position += count;
            return;
        }
        for (size_t i = 0; i < count; ++i) put(bytes[i]);
    }
    // Puts a byte to be set later and gives its place.
    size_t reserve() {
        put(0);
        return position - 1;
    }
    void set_at(size_t at, uint8_t byte) {
        if (at < capacity) data[at] = byte;
    }
    void or_at(size_t at, uint8_t bits) {
        if (at < capacity) data[at] |= bits;
    }
    // True once every further byte lies past the buffer: a coder whose pending changes all
    // fall past the stored record may stop, the record is over the limit anyway.
    bool past_buffer() const { return position >= kRecordBufferSize; }

    uint8_t* data;
    size_t capacity;
    size_t position = 0;
};

// Units of the picture, 0 when it has none (a width or height of 0 or below, no pixels).
int64_t unit_count(const ReducedImage& image);

// The 3-byte header of types 0 to 2 and the 6-byte header of type 3.
void write_short_header(const ReducedImage& image, RecordWriter& writer);
void write_type3_header(const ReducedImage& image, RecordWriter& writer);

// The record's length from what was written: padded to even with kPadByte when asked;
// more than kOverLimitLength bytes give kOverLimitLength with over_limit set, the buffer then
// holding the first kOverLimitLength bytes of the complete record.
CompressedRecord finish_record(RecordWriter& writer, bool pad_to_even);

// Number of equal units, at most limit, from unit c on against the units displacement units
// earlier; U is the unit size in bytes. Reads only units below c + limit, which the caller
// keeps inside the picture. Eight bytes are compared at a time: with matches mostly ending
// within a few units, this is quicker here than 16-byte vector compares.
template <int U>
inline int64_t match_length(const uint8_t* pixels, int64_t c, int64_t displacement, int64_t limit) {
    const uint8_t* here = pixels + c * U;
    const uint8_t* there = here - displacement * U;
    const int64_t bytes = limit * U;
    int64_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        while (i + 8 <= bytes) {
            uint64_t a;
            uint64_t b;
            std::memcpy(&a, here + i, 8);
            std::memcpy(&b, there + i, 8);
            if (a != b) return (i + std::countr_zero(a ^ b) / 8) / U;
            i += 8;
        }
    }
    while (i < bytes && here[i] == there[i]) ++i;
    return i / U;
}

// What the search of an LZ coder found at a position.
struct Match {
    int entry = 0;
    int64_t length = 0;  // below kMatchMin: no match, the position is a literal

    bool found() const { return length >= kMatchMin; }
};

// The coding state the two LZ coders share: the literals waiting for a code, and where the
// last long match starts while it is the code written last.
struct LzState {
    int64_t pending = 0;  // literal units just before the current position
    bool last_long = false;
    size_t long_at = 0;  // first byte of the last long match
};

// Writes the pending literals (U bytes a unit) that start at literals: a few right after a
// long match are announced in its code byte, otherwise runs of at most max_run units with a
// count byte each.
template <int U>
void flush_literals(const uint8_t* literals, int64_t max_run, LzState& state,
                    RecordWriter& writer) {
    int64_t left = state.pending;
    if (left == 0) return;
    if (left <= kPackedLiteralsMax && state.last_long) {
        writer.or_at(state.long_at, packed_literals_bits(left));
        writer.put_bytes(literals, static_cast<size_t>(left * U));
    } else {
        while (left > 0) {
            const int64_t run = std::min(left, max_run);
            writer.put(literal_run_code(run));
            writer.put_bytes(literals, static_cast<size_t>(run * U));
            literals += run * U;
            left -= run;
        }
    }
    state.pending = 0;
}

// Writes a match of kMatchMin to kLongMatchMax units: the short form when it can name the
// entry and the length, otherwise the long form, whose first byte may later announce literals.
inline void write_match(const Match& match, LzState& state, RecordWriter& writer) {
    if (match.entry < kShortMatchEntries && match.length <= kShortMatchMax) {
        writer.put(short_match_code(match.entry, match.length));
        state.last_long = false;
    } else {
        state.long_at = writer.position;
        writer.put(long_match_code(match.length));
        writer.put(static_cast<uint8_t>(match.entry));
        state.last_long = true;
    }
}

CompressedRecord compress_raw(const ReducedImage& image, std::span<uint8_t> output);
CompressedRecord compress_run_length(const ReducedImage& image, std::span<uint8_t> output);
CompressedRecord compress_lz(const ReducedImage& image, std::span<uint8_t> output);
CompressedRecord compress_lz_type3(const ReducedImage& image, std::span<uint8_t> output);

}  // namespace morvick
