// Feeds arbitrary bytes to the picture decoder as one archive piece, shrinking its rows as they
// come or after, then reduces whatever came out, in both scales: no input may read or write outside
// the picture buffers. Half the inputs reach the decoder through a small window that is loaded
// afresh as the decoder reads on, as the pieces longer than the stream buffer do.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/decode_png.h"
#include "image/process_picture.h"

namespace {

constexpr size_t kWindowSize = 509;

struct Window {
    const std::vector<uint8_t>* stream = nullptr;
    uint8_t bytes[kWindowSize];

    static size_t load(void* context, size_t offset) {
        auto* self = static_cast<Window*>(context);
        const size_t n = std::min(kWindowSize, self->stream->size() - offset);
        std::memcpy(self->bytes, self->stream->data() + offset, n);
        return n;
    }
};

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
    // The last byte also picks the output mode, so that every depth and scale is reached,
    // whether the stream comes through the window, and whether the rows are shrunk as they are
    // decoded (as the conversion does) or the picture is decoded whole first.
    const uint8_t last = size > 1 ? data[size - 1] : 0;
    const morvick::OutputMode mode = morvick::kAcceptedModes[last % morvick::kAcceptedModes.size()];
    morvick::DecodedImage image;
    Window window;
    if ((last / 5) % 2 == 1) {
        window.stream = &stream;
        image = buffers.image_for(window.bytes, Window::load(&window, 0), stream.size(),
                                  morvick::StreamSource{Window::load, &window});
    } else {
        image = buffers.image_for(stream.data(), stream.size());
    }
    if ((last / 10) % 2 == 1) morvick::shrink_while_decoding(image, mode);
    morvick::decode_png(image);
    morvick::process_picture(image, mode);
    return 0;
}
