#include <algorithm>
#include <cstring>

#include "image/codec/record_coders.h"

namespace morvick {

// Type 0: the header, then width x height bytes as they are. An rgb565 picture is covered
// by the same byte count, half of its pixel data, as the record format defines it.
CompressedRecord compress_raw(const ReducedImage& image, std::span<uint8_t> output) {
    RecordWriter writer(output);
    write_short_header(image, writer);
    const auto count = static_cast<size_t>(unit_count(image));
    const size_t stored = std::min(count, writer.capacity - writer.position);
    if (stored > 0) std::memcpy(writer.data + writer.position, image.pixels, stored);
    writer.position += count;
    return finish_record(writer, false);
}

}  // namespace morvick
