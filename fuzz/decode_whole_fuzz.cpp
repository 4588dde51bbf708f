// Decodes arbitrary bytes as one archive piece twice, once as the conversion does (sound pictures
// decoded whole, the rest by libpng) and once by libpng alone, and stops on any difference: the
// whole decode either leaves a stream to libpng or gives exactly libpng's picture, and never
// takes a stream that libpng refuses. Half the inputs have every chunk's CRC made right first,
// so that changes to the image data reach the inflater rather than stopping at the checksum.
//
// An input whose first byte is 0xFE is a deflate stream instead, its bytes as they are or, when
// the next byte is odd, a stream built from them block by block with the faults an inflater
// must refuse drawn in now and then: the walk that checks a stream before the whole decode takes
// it must, together with libdeflate, give zlib's verdict on it, end where zlib's inflate does,
// and libdeflate's output must then be exactly zlib's.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/check_deflate.h"
#include "image/decode_png.h"
#include "image/deflate_format.h"
#include "platform/byte_order.h"

namespace {

using morvick::kDistanceBase;
using morvick::kDistanceExtra;
using morvick::kLengthBase;
using morvick::kLengthExtra;

// Writes the right CRC after every whole chunk the stream holds from its signature on.
void mend_crcs(std::vector<uint8_t>& stream) {
    for (size_t at = morvick::kPngSignatureSize; at + 12 <= stream.size();) {
        const uint32_t length = morvick::read_be32(stream.data() + at);
        if (length > stream.size() - at - 12) return;
        const uint32_t crc = static_cast<uint32_t>(crc32(0, stream.data() + at + 4, length + 4));
        morvick::write_be32(stream.data() + at + 8 + length, crc);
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

// Bits drawn from the fuzz input, lowest first; zeros once it is used up.
struct Draw {
    const uint8_t* data;
    size_t size;
    size_t bit = 0;
    uint32_t take(unsigned n) {
        uint32_t v = 0;
        for (unsigned i = 0; i < n; ++i, ++bit)
            if (bit / 8 < size) v |= static_cast<uint32_t>((data[bit / 8] >> (bit % 8)) & 1) << i;
        return v;
    }
    bool left() const { return bit / 8 < size; }
    // One time in 2^n.
    bool rarely(unsigned n) { return take(n) == 0; }
};

// A deflate stream written bit by bit, lowest first.
struct Writer {
    std::vector<uint8_t> bytes;
    unsigned used = 8;
    void put(uint32_t value, unsigned n) {
        for (unsigned i = 0; i < n; ++i) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            bytes.back() |= static_cast<uint8_t>(((value >> i) & 1) << used++);
        }
    }
    // A Huffman codeword, its first bit the highest.
    void put_code(uint32_t code, unsigned length) {
        for (unsigned i = length; i-- > 0;) put((code >> i) & 1, 1);
    }
};

// The canonical codewords of the lengths, as a decoder assigns them (an over-subscribed set
// gets codewords that overlap).
std::vector<uint32_t> canonical(const std::vector<uint8_t>& lengths) {
    uint32_t count[16] = {};
    for (uint8_t l : lengths) ++count[l];
    count[0] = 0;
    uint32_t next[16] = {};
    for (int l = 1; l < 16; ++l) next[l] = (next[l - 1] + count[l - 1]) << 1;
    std::vector<uint32_t> codes(lengths.size());
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
    return codes;
}

// Lengths of a complete code over some of n symbols, at most longest bits: leaves split at
// random from a single root, then given to symbols at random. Now and then a length is
// changed, for codes that are incomplete or over-subscribed.
std::vector<uint8_t> random_lengths(Draw& draw, int n, int longest, int must_have) {
    std::vector<uint8_t> leaves = {0};
    const int wanted = 1 + static_cast<int>(draw.take(9) % static_cast<uint32_t>(n));
    for (int tries = 0; static_cast<int>(leaves.size()) < wanted && tries < 4 * n; ++tries) {
        const size_t at = draw.take(9) % leaves.size();
        if (leaves[at] >= longest) continue;
        const uint8_t depth = static_cast<uint8_t>(leaves[at] + 1);
        leaves[at] = depth;
        leaves.push_back(depth);
    }
    std::vector<uint8_t> lengths(static_cast<size_t>(n), 0);
    if (leaves.size() == 1) leaves[0] = 1;  // a single codeword of one bit
    std::vector<int> free_symbols;
    for (int s = 0; s < n; ++s) free_symbols.push_back(s);
    if (must_have >= 0) {
        lengths[static_cast<size_t>(must_have)] = leaves.back();
        leaves.pop_back();
        free_symbols.erase(free_symbols.begin() + must_have);
    }
    for (uint8_t depth : leaves) {
        if (free_symbols.empty()) break;
        const size_t at = draw.take(9) % free_symbols.size();
        lengths[static_cast<size_t>(free_symbols[at])] = depth;
        free_symbols.erase(free_symbols.begin() + static_cast<long>(at));
    }
    if (draw.rarely(3))
        lengths[draw.take(9) % static_cast<size_t>(n)] =
            static_cast<uint8_t>(draw.take(4) % (longest + 1));
    if (draw.rarely(5)) std::fill(lengths.begin(), lengths.end(), 0);
    return lengths;
}

// The lengths written through the code-length code, in runs where the draw says so; now and
// then a repeat is written wrong (before any length, or past the end).
void put_code_lengths(Draw& draw, Writer& w, const std::vector<uint8_t>& lengths,
                      const std::vector<uint8_t>& cl, const std::vector<uint32_t>& cc) {
    auto sym = [&](int s) { w.put_code(cc[static_cast<size_t>(s)], cl[static_cast<size_t>(s)]); };
    for (size_t i = 0; i < lengths.size();) {
        size_t run = 1;
        while (i + run < lengths.size() && lengths[i + run] == lengths[i]) ++run;
        if (draw.rarely(6)) {
            sym(16 + static_cast<int>(draw.take(2) % 3));
            w.put(draw.take(7), 2 + 5 * draw.take(1));
            ++i;
            continue;
        }
        if (lengths[i] == 0 && run >= 11 && draw.take(1)) {
            const size_t n = std::min<size_t>(run, 138);
            sym(18);
            w.put(static_cast<uint32_t>(n - 11), 7);
            i += n;
        } else if (lengths[i] == 0 && run >= 3 && draw.take(1)) {
            const size_t n = std::min<size_t>(run, 10);
            sym(17);
            w.put(static_cast<uint32_t>(n - 3), 3);
            i += n;
        } else if (i > 0 && lengths[i - 1] == lengths[i] && run >= 3 && draw.take(1)) {
            const size_t n = std::min<size_t>(run, 6);
            sym(16);
            w.put(static_cast<uint32_t>(n - 3), 2);
            i += n;
        } else {
            sym(lengths[i]);
            ++i;
        }
    }
}

// The symbols of a block through the given codes: literals, matches mostly within the output
// so far, now and then a symbol without a codeword or the other half of a single one, and the
// end of the block.
void put_symbols(Draw& draw, Writer& w, const std::vector<uint8_t>& ll,
                 const std::vector<uint8_t>& dl, uint64_t& written) {
    const std::vector<uint32_t> lc = canonical(ll);
    const std::vector<uint32_t> dc = canonical(dl);
    std::vector<int> literals, lengths, distances;
    for (size_t s = 0; s < ll.size(); ++s)
        if (ll[s] != 0 && s != 256) (s < 256 ? literals : lengths).push_back(static_cast<int>(s));
    for (size_t s = 0; s < dl.size(); ++s)
        if (dl[s] != 0) distances.push_back(static_cast<int>(s));
    const uint32_t count = draw.take(7);
    for (uint32_t i = 0; i < count && draw.left(); ++i) {
        if (draw.rarely(7)) {
            w.put(draw.take(16), 1 + draw.take(4));  // bits of any kind
            continue;
        }
        if (!lengths.empty() && draw.take(1)) {
            const int s = lengths[draw.take(9) % lengths.size()];
            w.put_code(lc[static_cast<size_t>(s)], ll[static_cast<size_t>(s)]);
            if (s > 285) continue;
            const unsigned extra = kLengthExtra[s - 257];
            const uint32_t e = draw.take(extra);
            w.put(e, extra);
            if (distances.empty() || draw.rarely(6)) {
                w.put(draw.take(15), 15);
                continue;
            }
            int d = distances[draw.take(9) % distances.size()];
            if (!draw.rarely(4))
                for (int k : distances)
                    if (k < 30 && kDistanceBase[k] <= written &&
                        (d >= 30 || kDistanceBase[d] > written || draw.take(1)))
                        d = k;
            w.put_code(dc[static_cast<size_t>(d)], dl[static_cast<size_t>(d)]);
            if (d < 30) w.put(draw.take(kDistanceExtra[d]), kDistanceExtra[d]);
            written += kLengthBase[s - 257] + e;
        } else if (!literals.empty()) {
            const int s = literals[draw.take(8) % literals.size()];
            w.put_code(lc[static_cast<size_t>(s)], ll[static_cast<size_t>(s)]);
            ++written;
        }
    }
    if (ll.size() > 256 && ll[256] != 0) w.put_code(lc[256], ll[256]);
}

// A deflate stream made from the fuzz input: blocks stored, fixed and dynamic, mostly sound,
// with the faults an inflater must refuse drawn in now and then.
std::vector<uint8_t> made_deflate(const uint8_t* data, size_t size) {
    Draw draw{data, size};
    Writer w;
    uint64_t written = 0;
    for (int block = 0; block < 8; ++block) {
        const bool final = block == 7 || !draw.left() || draw.rarely(2);
        w.put(final ? 1 : 0, 1);
        const uint32_t type = draw.rarely(6) ? 3 : draw.take(8) % 3;
        w.put(type, 2);
        if (type == 0) {
            w.put(0, (8 - w.used % 8) % 8);
            const uint32_t length = draw.take(6);
            w.put(length, 16);
            w.put(draw.rarely(5) ? draw.take(16) : ~length & 0xFFFF, 16);
            for (uint32_t i = 0; i < length; ++i) w.put(draw.take(8), 8);
            written += length;
        } else if (type == 1) {
            std::vector<uint8_t> ll(288, 8), dl(32, 5);
            std::fill(ll.begin() + 144, ll.begin() + 256, 9);
            std::fill(ll.begin() + 256, ll.begin() + 280, 7);
            put_symbols(draw, w, ll, dl, written);
        } else if (type == 2) {
            const int nlen = draw.rarely(4) ? 257 + static_cast<int>(draw.take(5))
                                            : 257 + static_cast<int>(draw.take(5) % 30);
            const int ndist = draw.rarely(4) ? 1 + static_cast<int>(draw.take(5))
                                             : 1 + static_cast<int>(draw.take(5) % 30);
            const int ncl = draw.rarely(3) ? 4 + static_cast<int>(draw.take(4)) : 19;
            w.put(static_cast<uint32_t>(nlen - 257), 5);
            w.put(static_cast<uint32_t>(ndist - 1), 5);
            w.put(static_cast<uint32_t>(ncl - 4), 4);
            static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                   11, 4,  12, 3, 13, 2, 14, 1, 15};
            std::vector<uint8_t> ordered = random_lengths(draw, ncl, 7, -1);
            std::vector<uint8_t> cl(19, 0);
            for (int i = 0; i < ncl; ++i) {
                cl[kOrder[i]] = ordered[static_cast<size_t>(i)];
                w.put(ordered[static_cast<size_t>(i)], 3);
            }
            std::vector<uint8_t> ll = random_lengths(draw, nlen, 15, 256);
            std::vector<uint8_t> dl = random_lengths(draw, ndist, 15, -1);
            std::vector<uint8_t> both = ll;
            both.insert(both.end(), dl.begin(), dl.end());
            put_code_lengths(draw, w, both, cl, canonical(cl));
            put_symbols(draw, w, ll, dl, written);
        }
        if (final) break;
    }
    if (draw.rarely(4)) w.put(draw.take(16), 16);
    return w.bytes;
}

// The walk's verdict on the stream against zlib's inflate, given room for all it writes.
void check_against_zlib(const std::vector<uint8_t>& stream) {
    static std::vector<uint8_t> by_zlib(size_t{1} << 24);
    static std::vector<uint8_t> by_libdeflate(size_t{1} << 24);
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) std::abort();
    z.next_in = const_cast<uint8_t*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = by_zlib.data();
    z.avail_out = static_cast<uInt>(by_zlib.size());
    const int inflated = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (inflated == Z_BUF_ERROR && z.avail_out == 0) return;  // more output than the room
    size_t end = 0;
    const bool walk_takes = morvick::check_deflate(stream.data(), stream.size(), end);
    static libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    size_t used = 0;
    size_t produced = 0;
    const bool libdeflate_takes = libdeflate_deflate_decompress_ex(
                                      inflater, stream.data(), stream.size(), by_libdeflate.data(),
                                      by_libdeflate.size(), &used, &produced) == LIBDEFLATE_SUCCESS;
    const bool zlib_takes = inflated == Z_STREAM_END;
    // The walk refuses what zlib refuses but for a distance past the output, which it leaves
    // to libdeflate; where both take the stream, all three end alike and write the same bytes.
    if ((walk_takes && libdeflate_takes) != zlib_takes) std::abort();
    if (zlib_takes && !walk_takes) std::abort();
    if (zlib_takes && (end != z.total_in || used != z.total_in || produced != z.total_out ||
                       !std::equal(by_zlib.begin(), by_zlib.begin() + static_cast<long>(produced),
                                   by_libdeflate.begin())))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static morvick::PictureBuffers buffers;
    static const uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (size > morvick::kMaxPieceLength) return 0;
    if (size > 1 && data[0] == 0xFE) {
        check_against_zlib((data[1] & 1) == 1 ? made_deflate(data + 2, size - 2)
                                              : std::vector<uint8_t>(data + 2, data + size));
        return 0;
    }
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
