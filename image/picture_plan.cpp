#include "image/picture_plan.h"

#include <algorithm>
#include <memory>
#include <new>
#include <system_error>

#include "image/decode_png.h"
#include "platform/cpu_count.h"
#include "platform/sized_thread.h"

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

uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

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
    return decoded_pixels({be32(header + kWidthAt), be32(header + kHeightAt)});
}

}  // namespace

int picture_threads(const JobSettings& settings) {
    const int threads = settings.threads > 0 ? settings.threads : free_cores();
    return std::clamp(threads, 1, kMaxPictureThreads);
}

namespace {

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
    const auto part_begin = [count, parts](size_t k) { return count / parts * k; };
    const auto part_end = [count, parts, &part_begin](size_t k) {
        return k + 1 < parts ? part_begin(k + 1) : count;
    };
    // The first part on this thread, each other one on a thread of its own where one can be
    // had, and those that found none here after the first.
    std::vector<std::unique_ptr<SizedThread>> helpers;
    size_t on_threads = 1;
    try {
        helpers.reserve(parts);
        for (; on_threads < parts; ++on_threads) {
            const size_t begin = part_begin(on_threads), end = part_end(on_threads);
            helpers.push_back(std::make_unique<SizedThread>(
                kWorkerThreadStack, [&archive, &pieces, begin, end, &costs] {
                    cost_pieces(archive, pieces, begin, end, costs);
                }));
        }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    cost_pieces(archive, pieces, part_begin(0), part_end(0), costs);
    for (size_t k = on_threads; k < parts; ++k)
        cost_pieces(archive, pieces, part_begin(k), part_end(k), costs);
    helpers.clear();  // each thread is joined as it goes
    return costs;
}

}  // namespace morvick
