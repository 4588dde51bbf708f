#include "image/picture_plan.h"

#include <algorithm>

#include "image/decode_png.h"
#include "platform/byte_order.h"
#include "platform/parts_on_threads.h"

namespace morvick {

namespace {

// A piece starts with its IHDR chunk: length, type, then width and height, big-endian.
constexpr size_t kHeaderBytes = 16;
constexpr size_t kWidthAt = 8;
constexpr size_t kHeightAt = 12;

// What a pixel costs against a stored byte. The time a picture takes follows its stored bytes
// (read and inflated) and its pixels (shrunk, reduced and coded) about equally: on the sample
// archives the sum matches the measured times of the pieces to a correlation of 0.9 and more.
constexpr uint64_t kPixelWeight = 1;

constexpr uint64_t kStandInPixels = uint64_t{kStandInWidth} * kStandInHeight;

// The pixels the decoder will work on: those of the header, or those of the stand-in when the
// header is missing or announces a picture too large to be decoded.
uint64_t decoded_pixels(PieceHeader header) {
    const uint32_t width = header.width, height = header.height;
    if (width == 0 || height == 0 || width > kMaxPictureWidth || height > kMaxPictureHeight)
        return kStandInPixels;
    return uint64_t{width} * height;
}

// The same from the piece's header as the archive holds it.
uint64_t decoded_pixels(const InputFile& archive, uint64_t start, uint64_t length) {
    uint8_t header[kHeaderBytes] = {};
    if (length < kHeaderBytes || read_at(archive, start, kHeaderBytes, header) != kHeaderBytes)
        return kStandInPixels;
    if (header[0] == 0xFF)
        for (uint8_t& byte : header) byte = static_cast<uint8_t>(~byte);
    return decoded_pixels({read_be32(header + kWidthAt), read_be32(header + kHeightAt)});
}

void cost_pieces(const InputFile& archive, const PieceStarts& pieces, size_t begin, size_t end,
                 std::vector<uint64_t>& costs) {
    for (size_t i = begin; i < end; ++i) {
        const uint64_t start = pieces.starts[i];
        const uint64_t length = piece_end(pieces, i) - start;
        costs[i] = length + kPixelWeight * decoded_pixels(archive, start, length);
    }
}

}  // namespace

std::vector<uint64_t> picture_costs(const InputFile& archive, const PieceStarts& pieces,
                                    int threads) {
    std::vector<uint64_t> costs(pieces.starts.size());
    const size_t count = costs.size();
    // The headers the walk noted: nothing to read again.
    if (pieces.headers.size() == count) {
        for (size_t i = 0; i < count; ++i) {
            const uint64_t length = piece_end(pieces, i) - pieces.starts[i];
            const uint64_t pixels =
                length < kHeaderBytes ? kStandInPixels : decoded_pixels(pieces.headers[i]);
            costs[i] = length + kPixelWeight * pixels;
        }
        return costs;
    }
    const size_t parts = std::clamp<size_t>(count / kMinCostsPerThread, 1,
                                            static_cast<size_t>(std::max(threads, 1)));
    run_parts_on_threads(parts, [&](size_t k) {
        const size_t begin = count / parts * k;
        const size_t end = k + 1 < parts ? count / parts * (k + 1) : count;
        cost_pieces(archive, pieces, begin, end, costs);
    });
    return costs;
}

}  // namespace morvick
