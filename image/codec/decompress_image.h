#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "job/output_mode.h"

namespace morvick {

enum class RecordError {
    none,
    truncated,       // the record ends before its header or before the picture is complete
    unknown_type,    // compression type 4..15, or a zero-length record
    bad_header,      // type 3 whose header length byte is not 6
    reserved_code,   // a code byte the format never writes (0xFE of type 1, 0x11..0x1F of type 3)
    before_start,    // a match whose source lies before the picture or not strictly back
    overrun,         // codes that produce more than the picture holds
    trailing_bytes,  // more than one pad byte after the last code
};

// One image record decoded back into the colour-reduced picture.
struct DecompressedRecord {
    RecordError error = RecordError::none;
    OutputMode output_mode;  // the record's first byte
    int32_t width = 0;       // units per row
    int32_t height = 0;
    int32_t unit_size = 1;   // bytes per unit: 2 for a type-3 rgb565 record, otherwise 1
    uint8_t pos_x_half = 0;  // type 3 only: the header's position bytes
    uint8_t pos_y = 0;
    std::vector<uint8_t> pixels;  // height rows of width units

    bool ok() const { return error == RecordError::none; }
};

// Decodes a record of type 0..3 with the picture's size taken from its header, as the
// handheld does: width = 2 x the width byte, height = the height byte.
DecompressedRecord decompress_image(std::span<const uint8_t> record);

// The same for a picture whose size the header cannot hold (an odd width, 256 rows or
// more): width in units and height are given, the header's size bytes are not read.
DecompressedRecord decompress_image(std::span<const uint8_t> record, int32_t width, int32_t height);

}  // namespace morvick
