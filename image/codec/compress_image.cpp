/*
 * Checks the output size and hands a reduced picture to the coder for its compression type. The
 * helpers here write the two record headers through a RecordWriter and close a record with its pad
 * byte and length limit.
 */
#include "image/codec/compress_image.h"

#include "image/codec/record_coders.h"

namespace morvick {

int64_t unit_count(const ReducedImage& image) {
    // A missing picture or an empty side counts as no units. Widening comes before the product, as
    // 65536 x 65536 would overflow 32 bits.
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0) return 0;
    return static_cast<int64_t>(image.width) * image.height;
}

void write_short_header(const ReducedImage& image, RecordWriter& writer) {
    writer.put(image.output_mode.byte());
    writer.put(width_field(image.width));
    // Only the low eight bits of the height are kept: 300 is stored as 44.
    writer.put(static_cast<uint8_t>(image.height));
}

void write_type3_header(const ReducedImage& image, RecordWriter& writer) {
    writer.put(image.output_mode.byte());
    writer.put(static_cast<uint8_t>(kType3HeaderSize));
    writer.put(width_field(image.width));
    writer.put(static_cast<uint8_t>(image.height));
    writer.put(pos_x_field(image.pos_x));
    writer.put(static_cast<uint8_t>(image.pos_y));
}

CompressedRecord finish_record(RecordWriter& writer, bool pad_to_even) {
    // Padding comes before the limit check, so the pad byte counts towards the limit.
    if (pad_to_even && writer.position % 2 != 0) writer.put(kPadByte);
    if (writer.position > static_cast<size_t>(kOverLimitLength)) {
        return {kOverLimitLength, true};
    }
    return {static_cast<int32_t>(writer.position), false};
}

CompressedRecord compress_image(const ReducedImage& image, std::span<uint8_t> output) {
    // Every coder relies on the whole record buffer; a smaller one gets nothing.
    if (output.size() < kRecordBufferSize) return {};
    switch (image.output_mode.compression_type) {
        case kTypeRaw:
            return compress_raw(image, output);
        case kTypeRunLength:
            return compress_run_length(image, output);
        case kTypeLz:
            return compress_lz(image, output);
        case kTypeLzType3:
            return compress_lz_type3(image, output);
        default:
            return {};
    }
}

}  // namespace morvick
