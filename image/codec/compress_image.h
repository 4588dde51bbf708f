#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "image/codec/record_format.h"

namespace morvick {

// A colour-reduced picture as the record coders read it.
struct ReducedImage {
    const uint8_t* pixels = nullptr;  // height rows of width units, rows without gaps
    int32_t width = 0;                // units per row (bytes; 2-byte units for rgb565)
    int32_t height = 0;
    int32_t pos_x = 0;       // stored halved in the type-3 header only
    int32_t pos_y = 0;       // stored in the type-3 header only
    OutputMode output_mode;  // written as the record's first byte
};

// What the caller shows for a type-3 record over the limit (kRecordBufferSize and
// kOverLimitLength are in record_format.h).
inline constexpr std::string_view kOverLimitText = "over 64K";
inline constexpr std::string_view kType3Caption = "KZLPalmImageCompress/Type3";

struct CompressedRecord {
    int32_t length = 0;       // bytes of the record at the start of the output buffer
    bool over_limit = false;  // the record was cut to kOverLimitLength bytes; for type 3
                              // the caller shows kOverLimitText with kType3Caption
};

// Writes one image record for the picture into output (kRecordBufferSize bytes), dispatching
// on the compression type of output_mode: 0 raw, 1 run-length, 2 LZ, 3 row-fitted LZ;
// any other type writes nothing and gives length 0. Never writes past the buffer.
CompressedRecord compress_image(const ReducedImage& image, std::span<uint8_t> output);

}  // namespace morvick
