#pragma once

// The image record format: the record headers and limits, the code bytes of the run-length and
// LZ types and the candidate displacements of the LZ types. Every number of the format is named
// here once (the mode byte's in job/output_mode.h); the coders, the decoder and the candidate
// tables use the names.

#include <array>
#include <cstddef>
#include <cstdint>

#include "job/output_mode.h"

namespace morvick {

// ---- The mode byte ----
//
// The first byte of every record is the OutputMode (job/output_mode.h): the screen, the colour
// depth and the compression type, with the ColourDepth and CompressionType values.

// Bytes per unit of a type-3 record: 2 for an rgb565 picture, otherwise 1. Types 0 to 2 always
// count single bytes.
inline constexpr int kRgb565UnitSize = 2;
inline constexpr int type3_unit_size(OutputMode output_mode) {
    return output_mode.depth == kRgb565 ? kRgb565UnitSize : 1;
}

// ---- Record headers ----
//
// Types 0 to 2:
//
//   .- short header -----------------------------.
//   |  byte 0   |  byte 1   |  byte 2  | 3 ...   |
//   |-----------+-----------+----------+---------|
//   | mode byte | width / 2 |  height  | data    |
//   `--------------------------------------------`
//
// The data are the bytes as they are (type 0) or their codes (types 1 and 2).
//
// Type 3:
//
//   .- type-3 header -------------------------------------------------------.
//   |  byte 0   | byte 1 |  byte 2   |  byte 3  |  byte 4   | byte 5 | 6 ... |
//   |-----------+--------+-----------+----------+-----------+--------+-------|
//   | mode byte |   6    | width / 2 |  height  | pos_x / 2 | pos_y  | codes |
//   `-----------------------------------------------------------------------`
//
// Byte 1 of type 3 is the header's own length. Every size and position field holds the low 8
// bits of its value (see width_field and pos_x_field); the width counts units.
inline constexpr size_t kShortHeaderSize = 3;
inline constexpr size_t kShortHeaderWidthAt = 1;  // the height field follows
inline constexpr size_t kType3HeaderSize = 6;
inline constexpr size_t kType3LengthAt = 1;  // holds kType3HeaderSize
inline constexpr size_t kType3WidthAt = 2;   // the height field follows
inline constexpr size_t kType3PosXAt = 4;
inline constexpr size_t kType3PosYAt = 5;
static_assert(kShortHeaderWidthAt + 2 == kShortHeaderSize, "the short header as drawn");
static_assert(kType3LengthAt + 1 == kType3WidthAt && kType3WidthAt + 2 == kType3PosXAt &&
                  kType3PosXAt + 1 == kType3PosYAt && kType3PosYAt + 1 == kType3HeaderSize,
              "the type-3 header as drawn");

// Each header field holds the low 8 bits of its value. The width is stored halved, rounded
// down, so that a field reaches 510 units; pos_x is halved toward zero.
inline constexpr uint8_t width_field(int32_t width) {
    return static_cast<uint8_t>(width >> 1);
}
inline constexpr int32_t width_of_field(uint8_t field) {
    return 2 * int32_t{field};
}
inline constexpr uint8_t pos_x_field(int32_t pos_x) {
    return static_cast<uint8_t>(pos_x / 2);
}

// ---- Record length ----

// The record buffer every coder writes into. A record longer than kOverLimitLength bytes is
// over the limit: it is cut to its first kOverLimitLength bytes.
inline constexpr size_t kRecordBufferSize = 65536;
inline constexpr int32_t kOverLimitLength = 65534;
// Types 1 to 3 are padded to an even length with this byte after the last code.
inline constexpr uint8_t kPadByte = 0;

// ---- Literal runs ----

// Every type but 0 announces a run of literals with a count byte of the run's length - 1.
inline constexpr uint8_t literal_run_code(int64_t count) {
    return static_cast<uint8_t>(count - 1);
}
inline constexpr int64_t literal_run_length(uint8_t code) {
    return int64_t{code} + 1;
}

// ---- Type 1 code bytes ----
//
//   0x00..0x7F  literal run of code + 1 bytes, 1 to 128
//   0x80..0xFD  repeat run: the next byte stands for code - 125 equal bytes, 3 to 128
//   0xFE        never written
//   0xFF        end of the picture
inline constexpr int64_t kRunLengthLiteralMax = 128;
inline constexpr int64_t kRepeatRunMin = 3;
inline constexpr int64_t kRepeatRunMax = 128;
inline constexpr int kRepeatRunBias = 125;
inline constexpr uint8_t kRunLengthReserved = 0xFE;
inline constexpr uint8_t kRunLengthEnd = 0xFF;

inline constexpr uint8_t repeat_run_code(int64_t count) {
    return static_cast<uint8_t>(count + kRepeatRunBias);
}
inline constexpr int64_t repeat_run_length(uint8_t code) {
    return int64_t{code} - kRepeatRunBias;
}
inline constexpr uint8_t kFirstRepeatCode = repeat_run_code(kRepeatRunMin);

static_assert(kFirstRepeatCode == literal_run_code(kRunLengthLiteralMax) + 1,
              "repeat codes follow the literal codes");
static_assert(repeat_run_code(kRepeatRunMax) + 1 == kRunLengthReserved);

// ---- LZ code bytes, types 2 and 3 ----
//
//   0x00..0x1F  literal run of code + 1 units, 1 to 32; type 3 only 0x00..0x0F, 1 to 16
//   0x10        type 3: long run, then a byte L: L + 3 units copied from one unit back
//   0x11..0x1F  type 3: never written
//   0x20..0x7F  short match: length (code >> 4) + 1, 3 to 8, of entry code & 0x0F
//   0x80..0xFF  long match: length (code & 0x0F) + 3, 3 to 18; bits 4..6 a count m of packed
//               literals; then the entry byte, 0 to 255, then the m literal units
//
// A match copies unit by unit from its entry's displacement back, so an overlapping source
// repeats the units being produced.

// The shortest match; a shorter one is coded as literals.
inline constexpr int64_t kMatchMin = 3;

inline constexpr int64_t kLzLiteralRunMax = 32;
inline constexpr int64_t kType3LiteralRunMax = 16;

// Short matches: one byte naming one of the first kShortMatchEntries entries.
inline constexpr int kShortMatchEntries = 16;
inline constexpr int64_t kShortMatchMax = 8;
inline constexpr int kShortMatchLengthShift = 4;

// Long matches: a code byte and an entry byte.
inline constexpr uint8_t kLongMatchFlag = 0x80;
inline constexpr uint8_t kLongMatchLengthBits = 0x0F;
inline constexpr int64_t kLongMatchMax = 18;
inline constexpr int kPackedLiteralsShift = 4;
inline constexpr uint8_t kPackedLiteralsBits = 0x07;
inline constexpr int64_t kPackedLiteralsMax = 7;

// Type 3's long run: a code byte and a length byte, copied from one unit back.
inline constexpr uint8_t kLongRunCode = 0x10;
inline constexpr int64_t kLongRunMax = 258;
inline constexpr int64_t kLongRunDisplacement = 1;

// Type 2's search measures every entry up to one unit more than a match codes.
inline constexpr int64_t kLzMeasureCap = kLongMatchMax + 1;

inline constexpr uint8_t short_match_code(int entry, int64_t length) {
    return static_cast<uint8_t>((length - 1) << kShortMatchLengthShift | entry);
}
inline constexpr int64_t short_match_length(uint8_t code) {
    return int64_t{code >> kShortMatchLengthShift} + 1;
}
inline constexpr int short_match_entry(uint8_t code) {
    return code & (kShortMatchEntries - 1);
}
inline constexpr uint8_t long_match_code(int64_t length) {
    return static_cast<uint8_t>(kLongMatchFlag | (length - kMatchMin));
}
inline constexpr int64_t long_match_length(uint8_t code) {
    return int64_t{code & kLongMatchLengthBits} + kMatchMin;
}
// The bits of a long match's code byte that announce count packed literals, and back.
inline constexpr uint8_t packed_literals_bits(int64_t count) {
    return static_cast<uint8_t>(count << kPackedLiteralsShift);
}
inline constexpr int64_t packed_literals_of(uint8_t code) {
    return (code >> kPackedLiteralsShift) & kPackedLiteralsBits;
}
inline constexpr uint8_t long_run_byte(int64_t length) {
    return static_cast<uint8_t>(length - kMatchMin);
}
inline constexpr int64_t long_run_length(uint8_t byte) {
    return int64_t{byte} + kMatchMin;
}

inline constexpr uint8_t kFirstMatchCode = short_match_code(0, kMatchMin);

static_assert(literal_run_code(kLzLiteralRunMax) + 1 == kFirstMatchCode,
              "type 2 literal codes end where the matches begin");
static_assert(literal_run_code(kType3LiteralRunMax) + 1 == kLongRunCode,
              "type 3's long run takes the first code its shorter literal runs free");
static_assert(short_match_code(kShortMatchEntries - 1, kShortMatchMax) + 1 == kLongMatchFlag,
              "short matches end where the long matches begin");
static_assert(long_match_length(kLongMatchLengthBits) == kLongMatchMax);
static_assert(packed_literals_of(0xFF) == kPackedLiteralsMax);
static_assert(long_run_length(0xFF) == kLongRunMax);

// ---- Candidate displacements of the LZ types ----
//
// A match names one of kCandidateCount entries. Entry k below kShortCandidates lies
// short_back[k] units back; entry k from there on lies rows_back[k / kColumnShifts] rows up
// and column_shift[k % kColumnShifts] units to the right (left when negative).
inline constexpr int kCandidateCount = 256;

inline constexpr std::array<int32_t, 32> short_back = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                       12, 13, 14, 15, 16, 18, 20, 22, 24, 26, 28,
                                                       30, 32, 34, 36, 38, 40, 42, 44, 46, 48};
inline constexpr int kShortCandidates = static_cast<int>(short_back.size());

// Index 0 is not used: the entries it would give are the short ones.
inline constexpr std::array<int32_t, 8> rows_back = {0, 1, 2, 3, 4, 6, 8, 10};

inline constexpr std::array<int32_t, 32> column_shift = {
    22, 20, 18, 16, 14, 12, 10, 8,  7,   6,   5,   4,   3,   2,   1,   0,
    -1, -2, -3, -4, -5, -6, -7, -8, -10, -12, -14, -16, -18, -20, -22, -24};
inline constexpr int kColumnShifts = static_cast<int>(column_shift.size());

static_assert(short_back[0] == kLongRunDisplacement, "a long run copies from entry 0's source");
static_assert(kShortCandidates == kColumnShifts &&
              kColumnShifts * static_cast<int>(rows_back.size()) == kCandidateCount);

// Type 2 builds its table for rows of these many bytes, whatever the picture's width.
inline constexpr int64_t kLzRowLength = 160;
inline constexpr int64_t kLzHighResolutionRowLength = 320;

struct CandidatePair {
    uint8_t first;
    uint8_t second;
};

// Type 3 builds its table for the picture's own width, then exchanges these pairs, in this
// order, so that the sixteen entries a short match can name are the nearest neighbours above
// and beside the coded position.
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

}  // namespace morvick
