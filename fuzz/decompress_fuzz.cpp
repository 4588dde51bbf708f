// Feeds arbitrary bytes to the image record decoder. A record it accepts must hold a picture
// of the size it reports, and coding that picture again with the same mode byte must give a
// record that decodes to the same pixels.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "image/codec/compress_image.h"
#include "image/codec/decompress_image.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace morvick;
    const DecompressedRecord back = decompress_image(std::span<const uint8_t>(data, size));
    if (!back.ok()) {
        require(back.pixels.empty());
        return 0;
    }
    require(back.pixels.size() == static_cast<size_t>(back.width) *
                                      static_cast<size_t>(back.height) *
                                      static_cast<size_t>(back.unit_size));

    ReducedImage image;
    image.pixels = back.pixels.data();
    image.width = back.width;
    image.height = back.height;
    image.output_mode = back.output_mode;
    std::vector<uint8_t> record(kRecordBufferSize);
    const CompressedRecord coded = compress_image(image, record);
    if (coded.over_limit) return 0;
    record.resize(static_cast<size_t>(coded.length));
    const DecompressedRecord again = decompress_image(record);
    require(again.ok());
    require(again.pixels == back.pixels);
    return 0;
}
