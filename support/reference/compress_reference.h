/*
 * Codes a ReducedImage into a compressed record and paints seeded pictures to feed the coders.
 * expected_record takes the record from full_record, which picks one of four coders by the low
 * four bits of the mode byte, and cuts it to the size limit. The two match coders look up
 * distances in a 256-entry table and hand the units between matches to LzWriter, which may store
 * their count inside the match code written before them. On the picture side, make_picture runs
 * paint, reduces its RGB and alpha to a handheld format and keeps the bytes in a TestPicture,
 * whose image() lends them to a coder.
 */
#pragma once

// Plain coders for the tests and the benchmark: each follows the record rules step by step,
// position by position and entry by entry, with no shortcut, and writes the complete record
// into a vector with no size limit. The library's coders must write the same bytes.
// Also the synthetic pictures both use.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "image/codec/compress_image.h"

namespace morvick::reference {

// Zero for a null buffer or a non-positive size, so the coders then read no pixel. The width is
// widened first so that the product is formed in 64 bits.
inline int64_t units_of(const ReducedImage& image) {
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0) return 0;
    return int64_t{image.width} * image.height;
}

// Displacement of entry k, written out from the rule: the first 32 entries lie a short
// distance back, the others some rows up and some units to the side.
inline std::array<int64_t, 256> plain_table(int64_t row) {
    static constexpr int64_t short_list[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                               12, 13, 14, 15, 16, 18, 20, 22, 24, 26, 28,
                                               30, 32, 34, 36, 38, 40, 42, 44, 46, 48};
    static constexpr int64_t rows[8] = {0, 1, 2, 3, 4, 6, 8, 10};
    static constexpr int64_t shifts[32] = {22, 20, 18,  16,  14,  12,  10,  8,   7,   6,  5,
                                           4,  3,  2,   1,   0,   -1,  -2,  -3,  -4,  -5, -6,
                                           -7, -8, -10, -12, -14, -16, -18, -20, -22, -24};
    std::array<int64_t, 256> table{};
    for (int k = 0; k < 256; ++k) {
        // From entry 32 up, k / 32 picks the rows and k % 32 the sideways shift. With row 160,
        // entry 32 is 160 - 22 = 138, entry 47 is exactly 160 and entry 63 is 160 + 24 = 184. A
        // small row can give zero or negative values: row 10 makes entry 32 equal to -12.
        table[k] = k < 32 ? short_list[k] : rows[k / 32] * row - shifts[k % 32];
    }
    return table;
}

// The swaps bring distances near whole rows into entries 2 to 15, the ones the one-byte match code
// can name. Entry 2 becomes one row (from 47) and entry 3 two rows (from 79), while the short
// distances move to the vacated places. Entries 0 and 1 keep the distances 1 and 2; type3 relies
// on entry 0 being 1.
inline std::array<int64_t, 256> type3_table(int64_t width) {
    std::array<int64_t, 256> table = plain_table(width);
    static constexpr int pairs[14][2] = {{2, 47},  {3, 79},  {4, 46},   {5, 48},   {6, 77},
                                         {7, 81},  {8, 44},  {9, 50},   {10, 110}, {11, 112},
                                         {12, 83}, {13, 75}, {14, 143}, {15, 141}};
    for (const auto& pair : pairs) std::swap(table[pair[0]], table[pair[1]]);
    return table;
}

// The width is halved to fit a byte, so 320 units are stored as 160. Both sizes keep only their
// low eight bits.
inline void header3(const ReducedImage& image, std::vector<uint8_t>& out) {
    out.push_back(image.output_mode.byte());
    out.push_back(static_cast<uint8_t>(image.width / 2));
    out.push_back(static_cast<uint8_t>(image.height));
}

// Makes the length of the whole record even, header included, so it must run after the last byte
// of data.
inline void pad(std::vector<uint8_t>& out) {
    if (out.size() % 2 != 0) out.push_back(0);
}

// The units are copied as they are and no pad byte follows, so this record can have an odd length.
inline std::vector<uint8_t> type0(const ReducedImage& image) {
    std::vector<uint8_t> out;
    header3(image, out);
    const int64_t n = units_of(image);
    out.insert(out.end(), image.pixels, image.pixels + n);
    return out;
}

inline std::vector<uint8_t> type1(const ReducedImage& image) {
    std::vector<uint8_t> out;
    header3(image, out);
    const uint8_t* px = image.pixels;
    const int64_t n = units_of(image);
    int64_t open_at = -1;  // index of the open literal run's count byte
    auto close = [&] {
        if (open_at < 0) return;
        // The count byte holds the number of literals less one. Three literals after the count
        // byte make the size open_at + 4, which stores 2. The size must therefore be read before
        // anything else is appended, which is why a repeat closes the run first.
        out[open_at] = static_cast<uint8_t>(out.size() - open_at - 2);
        open_at = -1;
    };
    int64_t p = 0;
    while (p < n) {
        if (n - p >= 3 && px[p] == px[p + 1] && px[p + 1] == px[p + 2]) {
            close();
            const uint8_t v = px[p];
            int64_t count = 0;
            while (p < n && px[p] == v) {
                // A full repeat of 128 is written only once another equal byte follows; 0xFD is
                // 128 + 125. A run that ends at exactly 128 is written below with the same code.
                if (count == 128) {
                    out.push_back(0xFD);
                    out.push_back(v);
                    count = 0;
                }
                ++count;
                ++p;
            }
            if (count >= 3) {
                out.push_back(static_cast<uint8_t>(count + 125));
                out.push_back(v);
            } else {
                // One or two bytes left after full repeats go back to be coded as literals: 130
                // equal bytes give one repeat of 128 and two literals. The loop still advances,
                // because a full repeat has been written by then.
                p -= count;
            }
            continue;
        }
        // The open run holds size - open_at - 1 literals; at 128 its count byte is 127, just below
        // the repeat codes, which start at 3 + 125 = 128.
        if (open_at >= 0 && static_cast<int64_t>(out.size()) - open_at - 1 == 128) close();
        if (open_at < 0) {
            open_at = static_cast<int64_t>(out.size());
            out.push_back(0);
        }
        out.push_back(px[p]);
        ++p;
    }
    close();
    // End mark. Repeat codes stop at 0xFD, so it cannot be taken for one.
    out.push_back(0xFF);
    pad(out);
    return out;
}

// Types 2 and 3 share the literal flush: packed after a long match that was written last
// when there are 1..max_packed of them, otherwise runs with a count byte.
struct LzWriter {
    std::vector<uint8_t>& out;
    int unit;
    int64_t run_max;
    // An index and not a pointer, since the vector may move its bytes as it grows. Callers must
    // set it after every match code, to -1 for a short one, or the next flush would alter the
    // wrong byte.
    int64_t last_long_at = -1;  // index of the last code's first byte when it is a long match

    void flush(const uint8_t* px, int64_t first, int64_t count) {
        if (count == 0) return;
        // The long code's first byte is 0x80 plus a length field of 0 to 15, which leaves bits 4
        // to 6 free for a count of 1 to 7. Five literals after a code 0x82 turn it into 0xD2, and
        // the literals follow with no count byte of their own.
        if (count <= 7 && last_long_at >= 0) {
            out[last_long_at] |= static_cast<uint8_t>(count << 4);
            out.insert(out.end(), px + first * unit, px + (first + count) * unit);
            return;
        }
        while (count > 0) {
            const int64_t run = std::min(count, run_max);
            // With run_max at 32 or 16 this byte stays below the match codes, which start at 0x20
            // in type2 and at 0x10 in type3.
            out.push_back(static_cast<uint8_t>(run - 1));
            out.insert(out.end(), px + first * unit, px + (first + run) * unit);
            first += run;
            count -= run;
        }
    }
};

inline std::vector<uint8_t> type2(const ReducedImage& image) {
    std::vector<uint8_t> out;
    header3(image, out);
    const uint8_t* px = image.pixels;
    const int64_t n = units_of(image);
    if (n == 0) {
        pad(out);
        return out;
    }
    // The row is fixed by the resolution bit and does not follow the image's width, unlike in
    // type3.
    const auto table = plain_table((image.output_mode.byte() & 0x80) ? 320 : 160);
    LzWriter writer{out, 1, 32};
    // The first unit has nothing before it to match, so it starts out as a pending literal.
    int64_t pending = 1;
    int64_t c = 1;
    while (c < n) {
        int best_k = 0;
        int64_t best = 0;
        for (int k = 0; k < 256; ++k) {
            const int64_t d = table[k];
            // Rows of 160 and 320 give a strictly increasing table, so no later entry can reach
            // back less far.
            if (d > c) break;
            int64_t length = 0;
            // Compares up to 19 units although a code holds 18. An entry that reaches 19 thus
            // beats an earlier one that reaches 18, and the choice of entry changes the bytes
            // written. The source may overlap the units being matched: distance 1 repeats the
            // previous unit. On equal lengths the lowest entry wins.
            while (length < 19 && c + length < n && px[c + length] == px[c + length - d]) {
                ++length;
            }
            if (length > best) {
                best = length;
                best_k = k;
            }
            if (length == 19) break;
        }
        if (best < 3) {
            ++pending;
            ++c;
            continue;
        }
        writer.flush(px, c - pending, pending);
        pending = 0;
        // Short code: length 3 to 8 and entry 0 to 15 in one byte. Length 5 at entry 2 gives 16 *
        // 4 + 2 = 66.
        if (best_k <= 15 && best <= 8) {
            out.push_back(static_cast<uint8_t>(16 * (best - 1) + best_k));
            writer.last_long_at = -1;
        } else {
            best = std::min<int64_t>(best, 18);
            writer.last_long_at = static_cast<int64_t>(out.size());
            out.push_back(static_cast<uint8_t>(0x80 + best - 3));
            out.push_back(static_cast<uint8_t>(best_k));
        }
        c += best;
    }
    writer.flush(px, c - pending, pending);
    pad(out);
    return out;
}

inline std::vector<uint8_t> type3(const ReducedImage& image) {
    std::vector<uint8_t> out;
    out.push_back(image.output_mode.byte());
    out.push_back(6);
    out.push_back(static_cast<uint8_t>(image.width / 2));
    out.push_back(static_cast<uint8_t>(image.height));
    out.push_back(static_cast<uint8_t>(image.pos_x / 2));
    out.push_back(static_cast<uint8_t>(image.pos_y));
    // Depth field 2 has two-byte units; positions, lengths and distances below all count units,
    // not bytes.
    const int u = ((image.output_mode.byte() >> 4) & 7) == 2 ? 2 : 1;
    const uint8_t* px = image.pixels;
    const int64_t n = units_of(image);
    if (n == 0) {
        pad(out);
        return out;
    }
    const auto table = type3_table(image.width);
    auto same = [&](int64_t a, int64_t b) { return std::memcmp(px + a * u, px + b * u, u) == 0; };
    // The first unit is stored bare, with no count byte, so pending starts at 0 here and not at 1.
    out.insert(out.end(), px, px + u);
    LzWriter writer{out, u, 16};
    int64_t pending = 0;
    int64_t c = 1;
    while (c < n) {
        int64_t limit = n - c;
        int best_k = 0;
        int64_t best = 0;
        for (int k = 0; k < 256; ++k) {
            const int64_t d = table[k];
            // The table follows the image's width and has swapped entries, so it is not in order
            // and may hold distances below 1. Unusable entries are skipped and the search goes on.
            if (d >= 1 && d <= c) {
                int64_t length = 0;
                while (length < limit && same(c + length, c + length - d)) ++length;
                if (length > best) {
                    best = length;
                    best_k = k;
                }
            }
            // Only entry 0, distance 1, may match beyond 18 units, as it alone has the long repeat
            // code below. Once it reaches 18, no later entry can beat it.
            limit = std::min<int64_t>(limit, 18);
        }
        if (best < 3) {
            ++pending;
            ++c;
            continue;
        }
        writer.flush(px, c - pending, pending);
        pending = 0;
        int64_t f = best;
        if (best_k == 0 && f > 8) {
            while (f > 8) {
                int64_t g = std::min<int64_t>(f, 258);
                // Each repeat code covers 3 to 258 units, and the last must leave at least 3 for
                // the ordinary code that ends the match. For f = 260, taking 258 would leave 2, so
                // g becomes 257 and 3 remain. The loop ends with f between 3 and 8, which always
                // takes the short code.
                if (f - g < 3) g = f - 3;
                out.push_back(0x10);
                out.push_back(static_cast<uint8_t>(g - 3));
                c += g;
                f -= g;
            }
        }
        if (best_k <= 15 && f <= 8) {
            out.push_back(static_cast<uint8_t>(16 * (f - 1) + best_k));
            writer.last_long_at = -1;
        } else {
            writer.last_long_at = static_cast<int64_t>(out.size());
            out.push_back(static_cast<uint8_t>(0x80 + f - 3));
            out.push_back(static_cast<uint8_t>(best_k));
        }
        c += f;
    }
    writer.flush(px, c - pending, pending);
    pad(out);
    return out;
}

// The complete record of any type, before the buffer limit.
inline std::vector<uint8_t> full_record(const ReducedImage& image) {
    // Other type numbers give an empty record, without even a header.
    switch (image.output_mode.byte() & 0x0F) {
        case 0:
            return type0(image);
        case 1:
            return type1(image);
        case 2:
            return type2(image);
        case 3:
            return type3(image);
        default:
            return {};
    }
}

// What compress_image must return for the picture: the record, or its first 65,534 bytes
// when it would be 65,535 bytes or longer.
struct Expected {
    std::vector<uint8_t> bytes;
    bool over_limit = false;
};

inline Expected expected_record(const ReducedImage& image) {
    Expected e{full_record(image), false};
    if (e.bytes.size() >= 65535) {
        e.bytes.resize(65534);
        e.over_limit = true;
    }
    return e;
}

// ---- Synthetic pictures ----

enum class Content { gradient, flat, noise, scene, sprite };

inline const char* content_name(Content c) {
    switch (c) {
        case Content::gradient:
            return "gradient";
        case Content::flat:
            return "flat";
        case Content::noise:
            return "noise";
        case Content::scene:
            return "scene";
        case Content::sprite:
            return "sprite";
    }
    return "?";
}

struct TestPicture {
    std::string name;
    std::vector<uint8_t> pixels;
    int32_t width = 0;  // units
    int32_t height = 0;
    uint8_t mode = 0;

    // The result points into this object's pixels, so the picture must outlive it and its pixels
    // must not be changed meanwhile. The position keeps the defaults of ReducedImage.
    ReducedImage image() const {
        ReducedImage r;
        r.pixels = pixels.data();
        r.width = width;
        r.height = height;
        r.output_mode = OutputMode::of_byte(mode);
        return r;
    }
};

struct Rgb {
    int r, g, b;
};

// Picture content in 8-bit RGB with an alpha byte (255 opaque).
inline std::vector<std::pair<Rgb, int>> paint(Content content, int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    // The remainder is taken directly because the results of the standard distributions differ
    // between libraries. The pictures depend on the order of the draws: one added or moved changes
    // everything drawn after it.
    auto rnd = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    std::vector<std::pair<Rgb, int>> px(static_cast<size_t>(w) * h, {{0, 0, 0}, 255});
    const Rgb a{rnd(256), rnd(256), rnd(256)};
    const Rgb b{rnd(256), rnd(256), rnd(256)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            auto& p = px[static_cast<size_t>(y) * w + x].first;
            const int t = (x * 256 / std::max(w, 1) + y * 256 / std::max(h, 1)) / 2;
            switch (content) {
                case Content::gradient:
                case Content::scene:
                case Content::sprite:
                    p = {a.r + (b.r - a.r) * t / 256, a.g + (b.g - a.g) * t / 256,
                         a.b + (b.b - a.b) * t / 256};
                    break;
                case Content::flat:
                    p = a;
                    break;
                case Content::noise:
                    p = {rnd(256), rnd(256), rnd(256)};
                    break;
            }
        }
    }
    if (content == Content::flat || content == Content::scene || content == Content::sprite) {
        // Flat rectangles and discs.
        for (int s = 0; s < 12; ++s) {
            const Rgb c{rnd(256), rnd(256), rnd(256)};
            const int x0 = rnd(std::max(w, 1)), y0 = rnd(std::max(h, 1));
            const int rw = 1 + rnd(std::max(w / 3, 1)), rh = 1 + rnd(std::max(h / 3, 1));
            const bool disc = s % 2 == 1;
            for (int y = y0; y < std::min(h, y0 + rh); ++y) {
                for (int x = x0; x < std::min(w, x0 + rw); ++x) {
                    if (disc) {
                        const int dx = 2 * (x - x0) - rw, dy = 2 * (y - y0) - rh;
                        // Keeps the points inside the ellipse that fits the rectangle, in whole
                        // numbers: dx and dy are doubled to avoid halves. With rw = rh = 10 the
                        // corner has dx = dy = -10, and 20000 > 10000 leaves it out. The products
                        // need 64 bits.
                        if (int64_t{dx} * dx * rh * rh + int64_t{dy} * dy * rw * rw >
                            int64_t{rw} * rw * rh * rh)
                            continue;
                    }
                    px[static_cast<size_t>(y) * w + x].first = c;
                }
            }
        }
    }
    if (content == Content::scene) {
        // A textured band: mild noise over the gradient.
        for (int y = h / 2; y < h * 3 / 4; ++y) {
            for (int x = 0; x < w; ++x) {
                auto& p = px[static_cast<size_t>(y) * w + x].first;
                // One value from -24 to 23 shifts all three channels, so the noise changes
                // brightness.
                const int n = rnd(48) - 24;
                p = {std::clamp(p.r + n, 0, 255), std::clamp(p.g + n, 0, 255),
                     std::clamp(p.b + n, 0, 255)};
            }
        }
    }
    if (content == Content::sprite) {
        // A character picture: transparent outside an ellipse, soft edge.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const double dx = (x - w / 2.0) / (w / 3.0 + 1), dy = (y - h / 2.0) / (h / 2.2 + 1);
                const double r = dx * dx + dy * dy;
                // The edge value 200 is below the 248 that make_picture asks for, so the soft edge
                // becomes clear there too.
                px[static_cast<size_t>(y) * w + x].second = r < 0.9 ? 255 : r < 1.0 ? 200 : 0;
            }
        }
    }
    return px;
}

// The handheld pixel formats: 4-bit grey and the 216-colour cube with a 2 x 2 ordered dither,
// rgb565 rounded; pixels with alpha below 248 become 0.
inline TestPicture make_picture(Content content, int depth, int width_px, int height, uint32_t seed,
                                bool high_res = false, int type = 3) {
    const auto px = paint(content, width_px, height, seed);
    const bool alpha = content == Content::sprite;
    TestPicture pic;
    pic.name = std::string(content_name(content)) + "/" +
               (depth == 0   ? "grey4"
                : depth == 1 ? "indexed8"
                             : "rgb565") +
               "/" + std::to_string(width_px) + "x" + std::to_string(height) + "/" +
               std::to_string(seed);
    pic.height = height;
    pic.mode = static_cast<uint8_t>((high_res ? 0x80 : 0) | (depth << 4) | type);
    static constexpr int grey_offset[4] = {0, 0x80000, 0xC0000, 0x40000};
    static constexpr int colour_offset[4] = {0, 26, 38, 13};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width_px; ++x) {
            const auto& [c, a] = px[static_cast<size_t>(y) * width_px + x];
            // Position in the 2 x 2 dither cell, 0 to 3, which selects the offset.
            const int p = 2 * (y % 2) + x % 2;
            const bool clear = alpha && a < 248;
            if (depth == 0) {
                // The weights add up to 65536, so white gives 0xFF0000 and a grey step is 1 << 20.
                // The offsets stay below one step, and the cap keeps the level at 15 or less.
                int64_t l = 19595LL * c.r + 38470LL * c.g + 7471LL * c.b + grey_offset[p];
                l = std::min<int64_t>(l, 0xFF0000);
                // White is 0 and black 15. In a picture with alpha the wider divisor gives at most
                // 14, so opaque pixels get 1 to 15 and 0 is left for clear ones.
                const int v = clear   ? 0
                              : alpha ? 15 - static_cast<int>(l / 0x120000)
                                      : 15 - static_cast<int>(l >> 20);
                // Two pixels share a byte, the left one in the high half. Every row starts a new
                // byte, so an odd width leaves the last low half at 0.
                if (x % 2 == 0) {
                    pic.pixels.push_back(static_cast<uint8_t>(v << 4));
                } else {
                    pic.pixels.back() |= static_cast<uint8_t>(v);
                }
            } else if (depth == 1) {
                const int d = colour_offset[p];
                const int r = (255 - c.r + d) / 51, g = (255 - c.g + d) / 51,
                          b = (255 - c.b + d) / 51;
                // Levels run from 0 (full) to 5 (none). Blue levels 0 to 2 fill indices 0 to 107,
                // and levels 3 to 5 fill 108 to 215: r = b = g = 5 gives 90 + 30 + 5 + 90 = 215.
                const int index = 18 * r + 6 * b + g + (b >= 3 ? 90 : 0);
                // Counting down from 255 puts opaque pixels at 40 to 255, so 0 means clear alone.
                pic.pixels.push_back(clear   ? 0
                                     : alpha ? static_cast<uint8_t>(255 - index)
                                             : static_cast<uint8_t>(index));
            } else {
                // Rounding 255 up would give 32 or 64, one more than the field holds, hence the
                // caps.
                int v = std::min((c.r + 4) >> 3, 31) * 2048 + std::min((c.g + 2) >> 2, 63) * 32 +
                        std::min((c.b + 4) >> 3, 31);
                if (clear)
                    v = 0;
                else if (alpha && v == 0)
                    v = 1;
                pic.pixels.push_back(static_cast<uint8_t>(v >> 8));
                pic.pixels.push_back(static_cast<uint8_t>(v));
            }
        }
    }
    // Width in units: two grey pixels to a unit, rounded up, otherwise one pixel.
    pic.width = depth == 0 ? (width_px + 1) / 2 : width_px;
    return pic;
}

}  // namespace morvick::reference
