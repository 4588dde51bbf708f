#include "image/codec/decompress_image.h"

#include <cstddef>

#include "image/codec/compress_image.h"
#include "image/codec/lz_candidates.h"

namespace morvick {

namespace {

// Reads a record front to back; every read is checked against its end.
struct RecordReader {
    std::span<const uint8_t> bytes;
    size_t at = 0;

    bool has(size_t count) const { return bytes.size() - at >= count; }
    uint8_t next() { return bytes[at++]; }
    size_t left() const { return bytes.size() - at; }
};

// The picture being produced, unit by unit.
struct Output {
    std::vector<uint8_t>& pixels;
    int64_t units;
    int unit_size;
    int64_t produced = 0;

    bool complete() const { return produced == units; }

    RecordError literals(RecordReader& reader, int64_t count) {
        if (count > units - produced) return RecordError::overrun;
        const auto bytes = static_cast<size_t>(count * unit_size);
        if (!reader.has(bytes)) return RecordError::truncated;
        for (size_t i = 0; i < bytes; ++i) pixels[produced * unit_size + i] = reader.next();
        produced += count;
        return RecordError::none;
    }

    // Copies unit by unit, so a source that overlaps the units being written repeats them.
    RecordError copy(int64_t displacement, int64_t count) {
        if (displacement < 1 || displacement > produced) return RecordError::before_start;
        if (count > units - produced) return RecordError::overrun;
        const int64_t to = produced * unit_size;
        const int64_t from = to - displacement * unit_size;
        const int64_t bytes = count * unit_size;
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
    if (RecordError e = out.literals(reader, out.units); e != RecordError::none) return e;
    return check_end(reader);
}

RecordError decode_run_length(RecordReader& reader, Output& out) {
    while (true) {
        if (!reader.has(1)) return RecordError::truncated;
        const uint8_t code = reader.next();
        if (code == 0xFF) break;
        if (code == 0xFE) return RecordError::reserved_code;
        if (code < 0x80) {
            if (RecordError e = out.literals(reader, code + 1); e != RecordError::none) return e;
            continue;
        }
        const int64_t count = code - 125;
        if (!reader.has(1)) return RecordError::truncated;
        const uint8_t value = reader.next();
        if (count > out.units - out.produced) return RecordError::overrun;
        for (int64_t i = 0; i < count; ++i) out.pixels[out.produced + i] = value;
        out.produced += count;
    }
    if (!out.complete()) return RecordError::truncated;
    return check_end(reader);
}

// Types 2 and 3 share the match codes; type 3 has its literal runs of 16, the long run
// 0x10 and a bare first unit.
RecordError decode_lz(RecordReader& reader, Output& out, const CandidateTable& table, bool type3) {
    while (!out.complete()) {
        if (!reader.has(1)) return RecordError::truncated;
        const uint8_t code = reader.next();
        RecordError e = RecordError::none;
        if (code < 0x20) {
            if (!type3) {
                e = out.literals(reader, code + 1);
            } else if (code < 0x10) {
                e = out.literals(reader, code + 1);
            } else if (code == 0x10) {
                if (!reader.has(1)) return RecordError::truncated;
                e = out.copy(1, reader.next() + 3);
            } else {
                e = RecordError::reserved_code;
            }
        } else if (code < 0x80) {
            e = out.copy(table[code & 0x0F], (code >> 4) + 1);
        } else {
            if (!reader.has(1)) return RecordError::truncated;
            const uint8_t entry = reader.next();
            e = out.copy(table[entry], (code & 0x0F) + 3);
            if (e == RecordError::none) e = out.literals(reader, (code >> 4) & 0x07);
        }
        if (e != RecordError::none) return e;
    }
    return check_end(reader);
}

DecompressedRecord decode(std::span<const uint8_t> record, bool size_given, int32_t width,
                          int32_t height) {
    DecompressedRecord result;
    if (record.empty()) {
        result.error = RecordError::unknown_type;
        return result;
    }
    result.mode = record[0];
    const int type = compression_type_of(result.mode);
    if (type > 3) {
        result.error = RecordError::unknown_type;
        return result;
    }
    const size_t header = type == 3 ? 6 : 3;
    if (record.size() < header) {
        result.error = RecordError::truncated;
        return result;
    }
    if (type == 3) {
        if (record[1] != 6) {
            result.error = RecordError::bad_header;
            return result;
        }
        result.pos_x_half = record[4];
        result.pos_y = record[5];
        result.unit_size = type3_unit_size(result.mode);
    }
    const size_t size_at = type == 3 ? 2 : 1;
    result.width = size_given ? width : 2 * record[size_at];
    result.height = size_given ? height : record[size_at + 1];
    if (result.width < 0 || result.height < 0) {
        result.error = RecordError::bad_header;
        return result;
    }
    const int64_t units = int64_t{result.width} * result.height;
    result.pixels.assign(static_cast<size_t>(units * result.unit_size), 0);

    RecordReader reader{record, header};
    Output out{result.pixels, units, result.unit_size};
    switch (type) {
        case 0:
            result.error = decode_raw(reader, out);
            break;
        case 1:
            result.error = decode_run_length(reader, out);
            break;
        case 2:
            if (units == 0) {
                result.error = check_end(reader);
            } else {
                result.error = decode_lz(
                    reader, out, build_candidate_table(type2_row_length(result.mode)), false);
            }
            break;
        default:
            if (units == 0) {
                result.error = check_end(reader);
            } else if (RecordError e = out.literals(reader, 1); e != RecordError::none) {
                result.error = e;
            } else {
                result.error = decode_lz(reader, out, build_type3_table(result.width), true);
            }
            break;
    }
    if (!result.ok()) result.pixels.clear();
    return result;
}

}  // namespace

DecompressedRecord decompress_image(std::span<const uint8_t> record) {
    return decode(record, false, 0, 0);
}

DecompressedRecord decompress_image(std::span<const uint8_t> record, int32_t width,
                                    int32_t height) {
    return decode(record, true, width, height);
}

}  // namespace morvick
