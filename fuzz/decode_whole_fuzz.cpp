// Decodes arbitrary bytes as one archive piece twice, once as the conversion does (sound pictures
// decoded whole, the rest by libpng) and once by libpng alone, and stops on any difference: the
// whole decode either leaves a stream to libpng or gives exactly libpng's picture, and never
// takes a stream that libpng refuses. Half the inputs have every chunk's CRC made right first,
// so that changes to the image data reach the inflater rather than stopping at the checksum.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/decode_png.h"

namespace {

uint32_t be32(const uint8_t* at) {
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

// Writes the right CRC after every whole chunk the stream holds from its signature on.
void mend_crcs(std::vector<uint8_t>& stream) {
    for (size_t at = morvick::kPngSignatureSize; at + 12 <= stream.size();) {
        const uint32_t length = be32(stream.data() + at);
        if (length > stream.size() - at - 12) return;
        const uint32_t crc = static_cast<uint32_t>(crc32(0, stream.data() + at + 4, length + 4));
        uint8_t* out = stream.data() + at + 8 + length;
        out[0] = static_cast<uint8_t>(crc >> 24);
        out[1] = static_cast<uint8_t>(crc >> 16);
        out[2] = static_cast<uint8_t>(crc >> 8);
        out[3] = static_cast<uint8_t>(crc);
        at += 12 + length;
    }
}

struct Result {
    morvick::DecodeStatus status = morvick::DecodeStatus::damaged;
    bool whole = false;
    int32_t width = 0;
    int32_t height = 0;
    morvick::ColourKind kind = morvick::ColourKind::rgb;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> alpha;
    bool operator==(const Result& o) const {
        return status == o.status && width == o.width && height == o.height && kind == o.kind &&
               pixels == o.pixels && alpha == o.alpha;
    }
};

Result decode(morvick::PictureBuffers& buffers, const std::vector<uint8_t>& stream, bool whole) {
    morvick::DecodedImage image = buffers.image_for(stream.data(), stream.size());
    image.decode_whole = whole;
    Result r;
    r.status = morvick::decode_png(image);
    r.whole = image.decoded_whole;
    r.width = image.width;
    r.height = image.height;
    r.kind = image.kind;
    const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    r.pixels.assign(image.pixels, image.pixels + 3 * count);
    if (image.kind == morvick::ColourKind::rgb_alpha)
        r.alpha.assign(image.alpha, image.alpha + count);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static morvick::PictureBuffers buffers;
    static const uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (size > morvick::kMaxPieceLength) return 0;
    std::vector<uint8_t> stream(morvick::kPngSignatureSize + size);
    std::memcpy(stream.data(), kSignature, sizeof kSignature);
    if (size > 0) std::memcpy(stream.data() + morvick::kPngSignatureSize, data, size);
    if (size > 0 && data[0] == 0xFF)
        for (size_t n = morvick::kPngSignatureSize; n < stream.size(); ++n) stream[n] ^= 0xFF;
    if (size > 1 && (data[size - 1] & 1) == 1) mend_crcs(stream);

    const Result library = decode(buffers, stream, false);
    const Result whole = decode(buffers, stream, true);
    if (library.whole || !(whole == library)) std::abort();
    if (whole.whole && library.status != morvick::DecodeStatus::decoded) std::abort();
    return 0;
}
