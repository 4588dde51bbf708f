/*
 * Turns an image record back into pixels, refusing any record whose codes don't fill the picture
 * exactly. Both entry points go through decode, which reads the header, bounds the picture's size,
 * allocates the pixels and picks a decoder by compression type. The decoders take codes from a
 * RecordReader and pass units to an Output, which checks each literal run and copy against the
 * picture's end. The first error stops decoding and travels back as a RecordError, and the pixels
 * are then dropped.
 */
#include "image/codec/decompress_image.h"

#include <cstddef>

#include "image/codec/lz_candidates.h"
#include "image/codec/record_format.h"

namespace morvick {

namespace {

// Reads a record front to back; every read is checked against its end.
struct RecordReader {
    std::span<const uint8_t> bytes;
    size_t at = 0;

    // Compared as a remainder, not as at + count, so a large count can't wrap. The subtraction
    // holds because at never passes the end: each read follows a check for its bytes.
    bool has(size_t count) const { return bytes.size() - at >= count; }
    // Unchecked in itself; callers ask has() first.
    uint8_t next() { return bytes[at++]; }
    size_t left() const { return bytes.size() - at; }
};

// The picture being produced, unit by unit.
struct Output {
    std::vector<uint8_t>& pixels;
    int64_t units;
    int unit_size;
    // Counted in units, not bytes; it stays between 0 and units, since both methods below refuse a
    // count that would pass the end before they write.
    int64_t produced = 0;

    bool complete() const { return produced == units; }

    RecordError literals(RecordReader& reader, int64_t count) {
        // Room in the picture is tested before the record's bytes, so a run that is both too long
        // and cut short reports overrun.
        if (count > units - produced) return RecordError::overrun;
        const auto bytes = static_cast<size_t>(count * unit_size);
        if (!reader.has(bytes)) return RecordError::truncated;
        for (size_t i = 0; i < bytes; ++i) pixels[produced * unit_size + i] = reader.next();
        produced += count;
        return RecordError::none;
    }

    // Copies unit by unit, so a source that overlaps the units being written repeats them.
    RecordError copy(int64_t displacement, int64_t count) {
        // A displacement of 0 or one reaching before the first unit has no source. With 3 units
        // produced, 1 to 3 are accepted.
        if (displacement < 1 || displacement > produced) return RecordError::before_start;
        if (count > units - produced) return RecordError::overrun;
        const int64_t to = produced * unit_size;
        const int64_t from = to - displacement * unit_size;
        const int64_t bytes = count * unit_size;
        // Must run forward byte by byte: after units A B, a displacement of 2 and a count of 5
        // read back units just written and give A B A B A. A memmove would break this.
        for (int64_t i = 0; i < bytes; ++i) pixels[to + i] = pixels[from + i];
        produced += count;
        return RecordError::none;
    }
};

// After the last code at most one pad byte may follow.
RecordError check_end(const RecordReader& reader) {
    return reader.left() > 1 ? RecordError::trailing_bytes : RecordError::none;
}

RecordError decode_raw(RecordReader& reader, Output& out) {
    // Asks for the whole picture as one literal run, so only a short record can fail here.
    if (RecordError e = out.literals(reader, out.units); e != RecordError::none) return e;
    return check_end(reader);
}

RecordError decode_run_length(RecordReader& reader, Output& out) {
    // The loop ends only at the end code, even when the picture is already full; a record that
    // stops without one is truncated.
    while (true) {
        if (!reader.has(1)) return RecordError::truncated;
        const uint8_t code = reader.next();
        if (code == kRunLengthEnd) break;
        if (code == kRunLengthReserved) return RecordError::reserved_code;
        if (code < kFirstRepeatCode) {
            RecordError e = out.literals(reader, literal_run_length(code));
            if (e != RecordError::none) return e;
            continue;
        }
        const int64_t count = repeat_run_length(code);
        if (!reader.has(1)) return RecordError::truncated;
        const uint8_t value = reader.next();
        if (count > out.units - out.produced) return RecordError::overrun;
        // The index isn't scaled by unit_size, so this needs one-byte units; decode sets unit_size
        // from the record for type 3 only.
        for (int64_t i = 0; i < count; ++i) out.pixels[out.produced + i] = value;
        out.produced += count;
    }
    // An end code that comes before the picture is full counts as truncation.
    if (!out.complete()) return RecordError::truncated;
    return check_end(reader);
}

// The codes below the matches: literal runs, and for type 3 the long run from one unit back
// and the codes it never writes.
RecordError decode_run_code(uint8_t code, RecordReader& reader, Output& out, bool type3) {
    // For type 2 every code below the matches is a literal run; for type 3 only those below the
    // long-run code are.
    if (!type3 || code < kLongRunCode) return out.literals(reader, literal_run_length(code));
    if (code != kLongRunCode) return RecordError::reserved_code;
    if (!reader.has(1)) return RecordError::truncated;
    return out.copy(kLongRunDisplacement, long_run_length(reader.next()));
}

// Types 2 and 3 share the match codes; type 3 has its shorter literal runs, the long run and
// a bare first unit.
RecordError decode_lz(RecordReader& reader, Output& out, const CandidateTable& table, bool type3) {
    // These records have no end code: the unit count alone says when to stop, so a wrong size
    // shows up as an overrun, truncation or trailing bytes.
    while (!out.complete()) {
        if (!reader.has(1)) return RecordError::truncated;
        const uint8_t code = reader.next();
        RecordError e = RecordError::none;
        if (code < kFirstMatchCode) {
            e = decode_run_code(code, reader, out, type3);
        } else if (code < kLongMatchFlag) {
            e = out.copy(table[short_match_entry(code)], short_match_length(code));
        } else {
            if (!reader.has(1)) return RecordError::truncated;
            const uint8_t entry = reader.next();
            e = out.copy(table[entry], long_match_length(code));
            // A long match carries a few literals in its own code byte, and they follow the copied
            // units. They are read only after a good copy, or their result would hide its error.
            if (e == RecordError::none) e = out.literals(reader, packed_literals_of(code));
        }
        if (e != RecordError::none) return e;
    }
    return check_end(reader);
}

// With size_given the caller's width and height replace the header's fields, though the header
// must still be there in full.
DecompressedRecord decode(std::span<const uint8_t> record, bool size_given, int32_t width,
                          int32_t height) {
    DecompressedRecord result;
    if (record.empty()) {
        result.error = RecordError::unknown_type;
        return result;
    }
    result.output_mode = OutputMode::of_byte(record[0]);
    const int type = result.output_mode.compression_type;
    if (type > kTypeLzType3) {
        result.error = RecordError::unknown_type;
        return result;
    }
    const bool type3 = type == kTypeLzType3;
    const size_t header = type3 ? kType3HeaderSize : kShortHeaderSize;
    if (record.size() < header) {
        result.error = RecordError::truncated;
        return result;
    }
    if (type3) {
        if (record[kType3LengthAt] != kType3HeaderSize) {
            result.error = RecordError::bad_header;
            return result;
        }
        // Kept halved, as stored.
        result.pos_x_half = record[kType3PosXAt];
        result.pos_y = record[kType3PosYAt];
        result.unit_size = type3_unit_size(result.output_mode);
    }
    const size_t width_at = type3 ? kType3WidthAt : kShortHeaderWidthAt;
    result.width = size_given ? width : width_of_field(record[width_at]);
    result.height = size_given ? height : record[width_at + 1];
    // Tested before the product, where two negative sides would give a positive count.
    if (result.width < 0 || result.height < 0) {
        result.error = RecordError::bad_header;
        return result;
    }
    const int64_t units = int64_t{result.width} * result.height;
    // No code yields more units per byte than a long run, so a picture larger than that
    // cannot be complete: refused before its buffer is allocated.
    if (units > static_cast<int64_t>(record.size()) * kLongRunMax) {
        result.error = RecordError::truncated;
        return result;
    }
    result.pixels.assign(static_cast<size_t>(units * result.unit_size), 0);

    RecordReader reader{record, header};
    Output out{result.pixels, units, result.unit_size};
    switch (type) {
        case kTypeRaw:
            result.error = decode_raw(reader, out);
            break;
        case kTypeRunLength:
            result.error = decode_run_length(reader, out);
            break;
        case kTypeLz:
            if (units == 0) {
                // An empty picture has no codes, so no table is built and only a pad byte may
                // follow the header.
                result.error = check_end(reader);
            } else {
                result.error =
                    decode_lz(reader, out,
                              build_candidate_table(type2_row_length(result.output_mode)), false);
            }
            break;
        case kTypeLzType3:
            // The bare first unit, then the codes.
            if (units == 0) {
                // Without units there is no bare first unit either; reading one would report an
                // overrun.
                result.error = check_end(reader);
            } else if (RecordError e = out.literals(reader, 1); e != RecordError::none) {
                result.error = e;
            } else {
                // The first unit is already in place, so a copy from one unit back has a source
                // from the first code on.
                result.error = decode_lz(reader, out, build_type3_table(result.width), true);
            }
            break;
    }
    // A failed record keeps the header values read so far but gives no partly decoded pixels.
    if (!result.ok()) result.pixels.clear();
    return result;
}

}  // namespace

DecompressedRecord decompress_image(std::span<const uint8_t> record) {
    return decode(record, false, 0, 0);
}

// For pictures whose size the header's byte fields can't hold, such as a height of 300, which is
// stored as 44.
DecompressedRecord decompress_image(std::span<const uint8_t> record, int32_t width,
                                    int32_t height) {
    return decode(record, true, width, height);
}

}  // namespace morvick
