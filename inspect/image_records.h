#pragma once

// What an image record says about itself: its mode byte taken apart, its size in pixels and
// how far it is compressed, from the record decoded as the handheld decodes it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "image/codec/decompress_image.h"

namespace morvick {

// The type and creator that mark the two databases of a conversion.
inline constexpr std::string_view kImageDatabaseType = "aC18";

struct ImageRecordInfo {
    uint8_t mode = 0;
    int type = 0;   // compression type, bits 0..3
    int depth = 0;  // colour depth field, bits 4..6
    bool high_resolution = false;
    int32_t width_units = 0;  // as the record's header gives them
    int32_t height = 0;
    int32_t pixel_width = 0;   // pixels per row on the screen
    size_t picture_bytes = 0;  // bytes of the decoded picture
    size_t record_bytes = 0;
    RecordError error = RecordError::none;

    bool ok() const { return error == RecordError::none; }
    // Picture bytes per record byte; 0 for an empty record.
    double ratio() const {
        return record_bytes == 0 ? 0.0 : static_cast<double>(picture_bytes) / record_bytes;
    }
};

// Pixels per row of a decoded record: grey4 holds two in a byte, indexed8 one, rgb565 one in
// each 2-byte unit (types 0 to 2 cover single bytes, so two of them make a pixel there).
int32_t pixel_width_of(const DecompressedRecord& record);

ImageRecordInfo image_record_info(std::span<const uint8_t> record,
                                  const DecompressedRecord& decoded);

// "grey4", "indexed8", "rgb565", or "depth N" for a field the screen does not have.
std::string depth_name(int depth);
// The screen a record is made for: "160x160" or, with bit 7 of the mode, "320x320".
std::string screen_name(bool high_resolution);
// Why a record does not decode, in words.
std::string record_error_text(RecordError error);

}  // namespace morvick
