#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "image/lz_candidates.h"
#include "image/record_coders.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvick {

namespace {

constexpr int64_t kMatchCap = 18;  // every entry but entry 0 is measured up to this
constexpr int64_t kLongRunMax = 258;
constexpr int64_t kShortMatchMax = 8;
constexpr int kShortMatchEntries = 16;
constexpr int64_t kLiteralRunMax = 16;
constexpr int64_t kPackedLiteralsMax = 7;
constexpr uint8_t kLongRunCode = 0x10;

// The search looks at entry 0, then at entries 1..15 one by one, then at the other 240
// entries through eight windows: window 0 covers the 48 units just before the coded position,
// window w from 1 to 7 the 47 units around the position rows_back[w] rows up (column shifts
// -24..22). Bit j of a window stands for the unit at the window's start + j; a window's
// entries are the entries above 15 whose source is one of its units.
constexpr int kWindowCount = 8;
constexpr int kWindowSpan = 48;
constexpr int kFirstWindowEntry = 16;

struct Window {
    uint64_t present = 0;               // bits that stand for an entry
    std::array<uint8_t, 64> entry{};    // the entry of each present bit
    int first_entry = kCandidateCount;  // the smallest entry of the window
};

// The entry that holds, after the exchanges, what the plain table had at `plain`.
constexpr int exchanged(int plain) {
    for (const CandidatePair& pair : type3_swaps) {
        if (pair.first == plain) return pair.second;
        if (pair.second == plain) return pair.first;
    }
    return plain;
}

constexpr std::array<Window, kWindowCount> build_windows() {
    std::array<Window, kWindowCount> windows{};
    auto place = [&](int w, int bit, int plain) {
        const int entry = exchanged(plain);
        if (entry < kFirstWindowEntry) return;
        windows[w].present |= uint64_t{1} << bit;
        windows[w].entry[bit] = static_cast<uint8_t>(entry);
        windows[w].first_entry = std::min(windows[w].first_entry, entry);
    };
    for (int i = 0; i < kShortCandidates; ++i) place(0, kWindowSpan - short_back[i], i);
    for (int w = 1; w < kWindowCount; ++w) {
        for (int i = 0; i < 32; ++i) place(w, column_shift[i] + 24, 32 * w + i);
    }
    return windows;
}

constexpr std::array<Window, kWindowCount> kWindows = build_windows();

// Walking a row window from its high bit down visits its entries in increasing order.
static_assert(kWindows[1].entry[46] == 32 && kWindows[1].entry[45 - 1] == 33);
static_assert(kWindows[0].first_entry == 16 && kWindows[1].first_entry == 32 &&
              kWindows[7].first_entry == 224);

struct Match {
    int entry = 0;
    int64_t length = 0;  // below 3: no match, the position is a literal
};

template <int U>
bool same_unit(const uint8_t* px, int64_t a, int64_t b) {
    if constexpr (U == 1) {
        return px[a] == px[b];
    } else {
        uint16_t x;
        uint16_t y;
        std::memcpy(&x, px + a * 2, 2);
        std::memcpy(&y, px + b * 2, 2);
        return x == y;
    }
}

// Bits of the 48 units from unit `base` on whose units at +0, +t/2 and +t equal the units of
// position c at the same offsets: a candidate whose bit is clear differs within its first
// t + 1 units. Reads units base .. base + 47 + t.
template <int U>
uint64_t window_mask(const uint8_t* px, int64_t base, int64_t c, int64_t t) {
    const int64_t h = t / 2;
#if defined(__SSE2__)
    uint64_t mask = 0;
    if constexpr (U == 1) {
        const __m128i v0 = _mm_set1_epi8(static_cast<char>(px[c]));
        const __m128i v1 = _mm_set1_epi8(static_cast<char>(px[c + h]));
        const __m128i v2 = _mm_set1_epi8(static_cast<char>(px[c + t]));
        const uint8_t* p = px + base;
        for (int q = 0; q < 3; ++q) {
            const uint8_t* s = p + 16 * q;
            __m128i e = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), v0);
            e = _mm_and_si128(
                e, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + h)), v1));
            e = _mm_and_si128(
                e, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + t)), v2));
            mask |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(e))} << (16 * q);
        }
    } else {
        uint16_t u0;
        uint16_t u1;
        uint16_t u2;
        std::memcpy(&u0, px + 2 * c, 2);
        std::memcpy(&u1, px + 2 * (c + h), 2);
        std::memcpy(&u2, px + 2 * (c + t), 2);
        const __m128i v0 = _mm_set1_epi16(static_cast<short>(u0));
        const __m128i v1 = _mm_set1_epi16(static_cast<short>(u1));
        const __m128i v2 = _mm_set1_epi16(static_cast<short>(u2));
        const uint8_t* p = px + 2 * base;
        auto eight = [&](const uint8_t* s) {
            __m128i e = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), v0);
            e = _mm_and_si128(
                e,
                _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * h)), v1));
            return _mm_and_si128(
                e,
                _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * t)), v2));
        };
        for (int q = 0; q < 3; ++q) {
            const uint8_t* s = p + 32 * q;
            const __m128i e = _mm_packs_epi16(eight(s), eight(s + 16));
            mask |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(e))} << (16 * q);
        }
    }
    return mask;
#else
    uint64_t mask = 0;
    for (int j = 0; j < kWindowSpan; ++j) {
        const int64_t s = base + j;
        if (same_unit<U>(px, s, c) && same_unit<U>(px, s + h, c + h) &&
            same_unit<U>(px, s + t, c + t)) {
            mask |= uint64_t{1} << j;
        }
    }
    return mask;
#endif
}

template <int U>
class Type3Search {
  public:
    Type3Search(const uint8_t* px, int64_t units, int64_t width)
        : px_(px), units_(units), width_(width), table_(build_type3_table(width)) {}

    // The first entry with the greatest length at position c, entry 0 measured up to the
    // end of the picture and every other entry up to 18 units. Lengths below 3 give a
    // literal whichever entry found them, so only longer matches are looked for.
    Match find(int64_t c) const {
        const int64_t remaining = units_ - c;
        Match best{0, match_length<U>(px_, c, 1, remaining)};
        const int64_t limit = std::min(remaining, kMatchCap);
        // No other entry can be longer than limit, and entry 0 wins ties.
        if (best.length >= limit || limit < 3) return best;

        for (int k = 1; k < kFirstWindowEntry; ++k) {
            if (try_longer(c, k, table_[k], limit, best) && best.length == limit) return best;
        }
        for (int w = 0; w < kWindowCount; ++w) {
            const Window& window = kWindows[w];
            // A kept full-length match ahead of every entry of this window and of the later
            // windows, whose entries are larger still, is the result.
            if (best.length == limit && best.entry < window.first_entry) break;
            if (search_window(c, w, limit, best)) break;
        }
        return best;
    }

  private:
    // Keeps entry k when it is longer than the kept match (or than 2 units when there is
    // none yet).
    bool try_longer(int64_t c, int k, int64_t d, int64_t limit, Match& best) const {
        if (d < 1 || d > c) return false;
        const int64_t need = std::max<int64_t>(best.length, 2);
        if (!same_unit<U>(px_, c + need, c + need - d)) return false;
        const int64_t length = match_length<U>(px_, c, d, limit);
        if (length <= need) return false;
        best = {k, length};
        return true;
    }

    // Keeps entry k, which comes before the kept entry, when it is at least as long.
    bool try_earlier(int64_t c, int k, int64_t d, int64_t limit, Match& best) const {
        if (d < 1 || d > c) return false;
        if (!same_unit<U>(px_, c + best.length - 1, c + best.length - 1 - d)) return false;
        const int64_t length = match_length<U>(px_, c, d, limit);
        if (length < best.length) return false;
        best = {k, length};
        return true;
    }

    // Goes through the entries of window w; true when no later entry can change the result.
    bool search_window(int64_t c, int w, int64_t limit, Match& best) const {
        const Window& window = kWindows[w];
        const int64_t rows_up = w == 0 ? 0 : rows_back[w] * width_;
        const int64_t base = w == 0 ? c - kWindowSpan : c - rows_up - 24;
        // The units a candidate must share to matter: up to the kept length, or one less
        // when an entry of this window that comes first could tie with it.
        const bool tie_possible = best.length >= 3 && best.entry > window.first_entry;
        const int64_t t = tie_possible ? best.length - 1 : std::max<int64_t>(best.length, 2);
        // The window fast path needs every entry of the window to point strictly back into
        // the picture (rows of 23 units or more, the window's start at or after unit 0);
        // its reads then stay below c + t.
        const bool whole = base >= 0 && (w == 0 || width_ >= 23);
        uint64_t mask = whole ? window_mask<U>(px_, base, c, t) & window.present : window.present;
        if (w == 0) {
            while (mask != 0) {
                const int j = std::countr_zero(mask);
                mask &= mask - 1;
                const int k = window.entry[j];
                if (best.length >= 3 && k < best.entry) {
                    try_earlier(c, k, table_[k], limit, best);
                } else if (best.length < limit) {
                    try_longer(c, k, table_[k], limit, best);
                }
            }
            return false;
        }
        // Row windows go from their high bit down, that is in increasing entry order, and
        // every later window holds larger entries.
        while (mask != 0) {
            const int j = 63 - std::countl_zero(mask);
            mask &= ~(uint64_t{1} << j);
            const int k = window.entry[j];
            if (best.length >= 3 && k < best.entry) {
                try_earlier(c, k, table_[k], limit, best);
            } else {
                if (best.length == limit) return true;
                try_longer(c, k, table_[k], limit, best);
            }
        }
        return false;
    }

    const uint8_t* px_;
    int64_t units_;
    int64_t width_;
    CandidateTable table_;
};

struct LzState {
    int64_t pending = 0;  // literal units just before the current position
    bool last_long = false;
    size_t long_at = 0;  // first byte of the last long match
};

// At most 7 literals right after a long match go into its bits 4..6; otherwise they go
// into runs of at most 16 units, each with a count byte.
template <int U>
void flush_literals(const uint8_t* literals, LzState& state, RecordWriter& writer) {
    int64_t left = state.pending;
    if (left == 0) return;
    if (left <= kPackedLiteralsMax && state.last_long) {
        writer.or_at(state.long_at, static_cast<uint8_t>(left << 4));
        writer.put_bytes(literals, static_cast<size_t>(left * U));
    } else {
        while (left > 0) {
            const int64_t run = std::min(left, kLiteralRunMax);
            writer.put(static_cast<uint8_t>(run - 1));
            writer.put_bytes(literals, static_cast<size_t>(run * U));
            literals += run * U;
            left -= run;
        }
    }
    state.pending = 0;
}

template <int U>
CompressedRecord code_units(const ReducedImage& image, RecordWriter& writer) {
    const int64_t units = unit_count(image);
    // A picture without units has no first unit: the record is the header alone.
    if (units == 0) return finish_record(writer, true);
    const uint8_t* px = image.pixels;
    writer.put_bytes(px, U);  // the first unit goes out bare

    const Type3Search<U> search(px, units, image.width);
    LzState state;
    int64_t c = 1;
    while (c < units) {
        // The last code is a match: packed literals could only reach its first byte, which
        // then lies past the stored record too.
        if (writer.past_buffer()) break;
        const Match match = search.find(c);
        if (match.length < 3) {
            ++state.pending;
            ++c;
            continue;
        }
        flush_literals<U>(px + (c - state.pending) * U, state, writer);
        int64_t length = match.length;
        if (match.entry == 0) {
            // Long runs of up to 258 units from one unit back, leaving 3 to 8 for the short
            // match below.
            while (length > kShortMatchMax) {
                int64_t g = std::min(length, kLongRunMax);
                if (length - g < 3) g = length - 3;
                writer.put(kLongRunCode);
                writer.put(static_cast<uint8_t>(g - 3));
                c += g;
                length -= g;
            }
        }
        if (match.entry < kShortMatchEntries && length <= kShortMatchMax) {
            writer.put(static_cast<uint8_t>(16 * (length - 1) + match.entry));
            state.last_long = false;
        } else {
            state.long_at = writer.position;
            writer.put(static_cast<uint8_t>(0x80 + (length - 3)));
            writer.put(static_cast<uint8_t>(match.entry));
            state.last_long = true;
        }
        c += length;
    }
    flush_literals<U>(px + (c - state.pending) * U, state, writer);
    return finish_record(writer, true);
}

}  // namespace

// Type 3: LZ coding on units (2 bytes for rgb565, otherwise 1) against the candidate table
// fitted to the picture's width, with a bare first unit, literal runs of at most 16 units
// and long runs from one unit back.
CompressedRecord compress_lz_type3(const ReducedImage& image, std::span<uint8_t> output) {
    RecordWriter writer(output);
    write_type3_header(image, writer);
    const bool wide_units = ((image.mode >> 4) & 0x07) == 2;
    return wide_units ? code_units<2>(image, writer) : code_units<1>(image, writer);
}

}  // namespace morvick
