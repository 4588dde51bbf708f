/*
 * Gathers what a decoded image record amounts to: sizes in pixels and bytes come from the
 * decoding, the mode fields from the record's own first byte. image_record_info fills the result
 * and leans on pixel_width_of for the row width; the functions after them put a depth, a screen
 * and a decoding error into words.
 */
#include "inspect/image_records.h"

#include "image/codec/record_format.h"

namespace morvick {

int32_t pixel_width_of(const DecompressedRecord& record) {
    // The width counts units, so the row is measured in bytes first: for rgb565, 160 units of 2
    // bytes and 320 units of 1 byte both make 320 bytes, hence 160 pixels.
    const int32_t row_bytes = record.width * record.unit_size;
    switch (record.output_mode.depth) {
        case kGrey4:
            return row_bytes * 2;
        case kRgb565:
            return row_bytes / 2;
        default:
            return row_bytes;
    }
}

ImageRecordInfo image_record_info(std::span<const uint8_t> record,
                                  const DecompressedRecord& decoded) {
    ImageRecordInfo info;
    info.record_bytes = record.size();
    info.error = decoded.error;
    // An empty record has no mode byte to read; its size and decoding error are set by now, and
    // the other fields keep their defaults.
    if (record.empty()) return info;
    info.mode = record[0];
    const OutputMode output_mode = OutputMode::of_byte(info.mode);
    info.type = output_mode.compression_type;
    info.depth = output_mode.depth;
    info.high_resolution = output_mode.high_resolution;
    info.width_units = decoded.width;
    info.height = decoded.height;
    info.pixel_width = pixel_width_of(decoded);
    // Widened before multiplying, so that the product is not formed in 32-bit arithmetic.
    info.picture_bytes = static_cast<size_t>(decoded.width) * static_cast<size_t>(decoded.height) *
                         static_cast<size_t>(decoded.unit_size);
    return info;
}

std::string depth_name(int depth) {
    switch (depth) {
        case kGrey4:
            return "grey4";
        case kIndexed8:
            return "indexed8";
        case kRgb565:
            return "rgb565";
        default:
            return "depth " + std::to_string(depth);
    }
}

std::string screen_name(bool high_resolution) {
    return high_resolution ? "320x320" : "160x160";
}

std::string record_error_text(RecordError error) {
    switch (error) {
        case RecordError::none:
            return "decodes";
        case RecordError::truncated:
            return "the record ends before the picture is complete";
        case RecordError::unknown_type:
            return "the compression type is not one of 0 to 3";
        case RecordError::bad_header:
            return "the header is not a type-3 header";
        case RecordError::reserved_code:
            return "a code byte the format never writes";
        case RecordError::before_start:
            return "a match copies from before the start of the picture";
        case RecordError::overrun:
            return "the codes produce more than the picture holds";
        case RecordError::trailing_bytes:
            return "bytes follow the end of the picture";
    }
    return "does not decode";
}

}  // namespace morvick
