#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "image/codec/lz_candidates.h"
#include "image/codec/match_simd.h"
#include "image/codec/record_coders.h"

namespace morvick {

namespace {

// Besides entry 0, the search sees the entries through eight windows of 48 units: window 0
// covers the 48 units just before the coded position, window w from 1 to 7 the units around
// the position rows_back[w] rows up (column shifts -24 to 22, bit 47 unused). Bit j of a
// window stands for the unit at the window's start + j. Entries 1..15 are kept apart from
// the other window entries: they are searched first, in order.
constexpr int kWindowCount = static_cast<int>(rows_back.size());
constexpr int kWindowSpan = kWindowUnits;
static_assert(kWindowSpan == short_back.back(), "window 0 ends right before the position");
constexpr int kRowWindowShift = -column_shift.back();
constexpr int kFirstLateEntry = kShortMatchEntries;
static_assert(column_shift.front() + kRowWindowShift < kWindowSpan, "a row fits its window");

struct Window {
    uint64_t late = 0;                  // bits of the entries from 16 on
    std::array<uint8_t, 64> entry{};    // the entry of each such bit
    int first_entry = kCandidateCount;  // the smallest of them
};

struct EarlyEntry {
    int window = 0;
    int bit = 0;
};

// The entry that holds, after the exchanges, what the plain table had at `plain`.
constexpr int exchanged(int plain) {
    for (const CandidatePair& pair : type3_swaps) {
        if (pair.first == plain) return pair.second;
        if (pair.second == plain) return pair.first;
    }
    return plain;
}

struct WindowLayout {
    std::array<Window, kWindowCount> windows{};
    std::array<EarlyEntry, kFirstLateEntry> early{};  // window and bit of entries 1..15
    std::array<uint64_t, kWindowCount> early_bits{};  // the bits of entries 1..15 by window
};

constexpr WindowLayout build_layout() {
    WindowLayout layout{};
    auto place = [&](int w, int bit, int plain) {
        const int entry = exchanged(plain);
        if (entry == 0) return;
        if (entry < kFirstLateEntry) {
            layout.early[entry] = {w, bit};
            layout.early_bits[w] |= uint64_t{1} << bit;
            return;
        }
        Window& window = layout.windows[w];
        window.late |= uint64_t{1} << bit;
        window.entry[bit] = static_cast<uint8_t>(entry);
        window.first_entry = std::min(window.first_entry, entry);
    };
    for (int i = 0; i < kShortCandidates; ++i) place(0, kWindowSpan - short_back[i], i);
    for (int w = 1; w < kWindowCount; ++w) {
        for (int i = 0; i < kColumnShifts; ++i) {
            place(w, column_shift[i] + kRowWindowShift, kColumnShifts * w + i);
        }
    }
    return layout;
}

constexpr WindowLayout kLayout = build_layout();

// Walking a row window from its high bit down visits its entries in increasing order, and
// each window's entries come after those of the windows before it.
static_assert(kLayout.windows[1].entry[46] == 32 && kLayout.windows[1].entry[44] == 33);
static_assert(kLayout.windows[0].first_entry == 16 && kLayout.windows[1].first_entry == 32 &&
              kLayout.windows[7].first_entry == 224);
static_assert(kLayout.early[1].window == 0 && kLayout.early[1].bit == 46 &&
              kLayout.early[2].window == 1 && kLayout.early[2].bit == 24 &&
              kLayout.early[15].window == 4 && kLayout.early[15].bit == 26);

template <int U>
bool same_unit(const uint8_t* px, int64_t a, int64_t b) {
    return simd_portable::load_unit<U>(px + a * U) == simd_portable::load_unit<U>(px + b * U);
}

// The unit at x, for comparing with a window.
using Broadcast = simd::Unit;
template <int U>
Broadcast broadcast_unit(const uint8_t* px, int64_t x) {
    return simd::unit_at<U>(px + x * U);
}

// Bits of the kWindowUnits units from unit `base` on that equal the broadcast unit.
template <int U>
uint64_t equal_units(const uint8_t* px, int64_t base, Broadcast unit) {
    return simd::equal_to_unit<U>(px + base * U, unit);
}

// Zero units kept before and after the picture in the search's copy, so that every window
// compare reads memory it owns; the bits that stand for sources outside the picture are
// masked off.
constexpr int64_t kPadUnits = 128;
// Positions covered by one block of the literal screen (below): kSpanUnits compared units, of
// which the last two only complete the runs of three.
constexpr int kBlockPositions = kSpanUnits - (kMatchMin - 1);
// Literals in a row after which the search screens the positions ahead.
constexpr int kScreenAfter = 6;
// Entries measured one by one at a position right after a match, before any window: the
// nearest neighbours often give the full length there (measured on synthetic pictures).
constexpr int kTriedFirst = 6;

// The search for one picture.
//
// The windows are compared with the three units from the coded position on, and only
// entries whose bit survives are measured: entries 1..15 first, in order, then the later
// ones window by window. Windows 0..4, which hold entries 1..15, are compared first; when one
// of those entries already gives the full length, windows 5..7 are not needed. Between calls
// the search keeps each window's first-unit comparisons of the two positions after the last
// one searched: while positions are literals, one after the other, a new position needs the
// comparison of one unit per window. After a match, entries 1..6 are first measured one by
// one, as the nearest neighbours often give the whole length.
//
// In a run of literals the search screens 62 positions at a time: for every displacement of
// the table it compares the 64 units from the position on with those one displacement back
// and keeps the positions where three units in a row agree. A position with no such
// displacement is a literal without further search.
template <int U>
class Type3Search {
  public:
    Type3Search(const uint8_t* pixels, int64_t units, int64_t width)
        : units_(units), table_(build_type3_table(width)) {
        copy_.assign(static_cast<size_t>((units + 2 * kPadUnits) * U), 0);
        std::memcpy(copy_.data() + kPadUnits * U, pixels, static_cast<size_t>(units * U));
        px_ = copy_.data() + kPadUnits * U;

        offset_[0] = kWindowSpan;
        for (int w = 1; w < kWindowCount; ++w) {
            offset_[w] = rows_back[w] * width + kRowWindowShift;
        }
        for (int w = 0; w < kWindowCount; ++w) {
            // Bit j of window w stands for offset_[w] - j units back: only the bits below
            // offset_[w] point strictly back (narrow rows have others).
            forward_[w] = offset_[w] >= 64 ? ~uint64_t{0} : (uint64_t{1} << offset_[w]) - 1;
        }
        // From here on every window starts at or after unit 0 and every entry points strictly
        // back into the picture; never for rows no wider than the largest column shift.
        all_whole_from_ = width > column_shift.front()
                              ? std::max<int64_t>(kWindowSpan, offset_[kWindowCount - 1])
                              : std::numeric_limits<int64_t>::max();
        for (int k = 0; k < kCandidateCount; ++k) {
            if (table_[k] >= 1) screen_.push_back(table_[k]);
        }
        std::sort(screen_.begin(), screen_.end());
        screen_.erase(std::unique(screen_.begin(), screen_.end()), screen_.end());
    }

    // The first entry with the greatest length at position c, entry 0 measured up to the
    // end of the picture and every other entry up to 18 units. Lengths below 3 give a
    // literal whichever entry found them, so only longer matches are looked for.
    Match find(int64_t c) {
        const Match match = search(c);
        literal_streak_ = match.found() ? 0 : literal_streak_ + 1;
        return match;
    }

  private:
    Match search(int64_t c) {
        if (c >= screen_from_ && c < screen_from_ + kBlockPositions) {
            if ((screened_ >> (c - screen_from_) & 1) == 0) return {};
        } else if (literal_streak_ >= kScreenAfter && c >= all_whole_from_ &&
                   c + kBlockPositions + 2 <= units_) {
            screen(c);
            if ((screened_ & 1) == 0) return {};
        }

        const int64_t remaining = units_ - c;
        Match best{0, match_length<U>(px_, c, kLongRunDisplacement, remaining)};
        const int64_t limit = std::min(remaining, kLongMatchMax);
        // No other entry can be longer than limit, and entry 0 wins ties.
        if (best.length >= limit || limit < kMatchMin) return best;
        return c >= all_whole_from_ ? search_windows<true>(c, limit, best)
                                    : search_windows<false>(c, limit, best);
    }

    template <bool whole>
    Match search_windows(int64_t c, int64_t limit, Match best) {
        const uint32_t held = held_for_ == c ? held_windows_ : 0;
        held_for_ = c + 1;
        held_windows_ = 0;
        // After a match the nearest entries are tried one by one first.
        const int first_from_bits = held == 0 ? kTriedFirst + 1 : 1;
        for (int k = 1; k < first_from_bits; ++k) {
            if (try_early<!whole>(c, k, limit, best) && best.length == limit) return best;
        }

        std::array<uint64_t, kWindowCount> three;
        uint64_t early = 0;
        uint64_t late = 0;
        // A kept match from the entries tried one by one can only be beaten by a longer one:
        // the fresh comparisons also take the unit at its length.
        const int64_t also = held == 0 && best.found() ? best.length : 0;
        compare_windows<whole>(c, held, also, three, early, late,
                               std::index_sequence<0, 1, 2, 3, 4>{});
        if (early != 0) {
            for (int k = first_from_bits; k < kFirstLateEntry; ++k) {
                const EarlyEntry& e = kLayout.early[k];
                if ((three[e.window] >> e.bit & 1) == 0) continue;
                if (try_longer(c, k, limit, best) && best.length == limit) return best;
            }
        }
        compare_windows<whole>(c, held, also, three, early, late, std::index_sequence<5, 6, 7>{});
        // Most literal positions end here: no candidate shares three units.
        if (late != 0) walk_late_entries(c, three, limit, best);
        return best;
    }

    // Screens positions x .. x + 61 (see the class comment); every displacement of the
    // table reaches back into the picture from there.
    void screen(int64_t x) {
        const uint8_t* here = px_ + x * U;
        uint64_t any = 0;
        for (const int64_t d : screen_) {
            const uint64_t m = simd::equal_units<U>(here, here - d * U);
            any |= m & m >> 1 & m >> 2;
        }
        screen_from_ = x;
        screened_ = any & ((uint64_t{1} << kBlockPositions) - 1);
    }

    // Compares the windows W with the three units from c on; a window in `held` takes the
    // comparisons of units c and c + 1 kept from the position before. Away from the top
    // (`whole`) every window bit that stands for an entry is usable; near the top only those
    // whose source lies in the picture, and a window with none is skipped. The windows are
    // unrolled so that their masks are constants.
    template <bool whole, size_t... W>
    void compare_windows(int64_t c, uint32_t held, int64_t also,
                         std::array<uint64_t, kWindowCount>& three, uint64_t& early, uint64_t& late,
                         std::index_sequence<W...>) {
        const Broadcast next = broadcast_unit<U>(px_, c + 2);
        constexpr uint32_t windows = ((1u << W) | ...);
        if (whole && (held & windows) == windows) {
            (compare_window<W>(c, true, ~uint64_t{0}, 0, next, next, next, three, early, late),
             ...);
            return;
        }
        const Broadcast here = broadcast_unit<U>(px_, c);
        const Broadcast after = broadcast_unit<U>(px_, c + 1);
        (compare_window<W>(c, (held >> W & 1) != 0, whole ? ~uint64_t{0} : usable(W, c), also, here,
                           after, next, three, early, late),
         ...);
    }

    // Bits of window w at position c whose entries point strictly back into the picture.
    uint64_t usable(int w, int64_t c) const {
        const int64_t base = c - offset_[w];
        if (base >= 0) return forward_[w];
        if (base < -63) return 0;
        return forward_[w] & ~uint64_t{0} << -base;
    }

    template <size_t W>
    void compare_window(int64_t c, bool take_held, uint64_t usable_bits, int64_t also,
                        Broadcast here, Broadcast after, Broadcast next,
                        std::array<uint64_t, kWindowCount>& three, uint64_t& early,
                        uint64_t& late) {
        if (usable_bits == 0) {
            three[W] = 0;
            return;
        }
        const int64_t base = c - offset_[W];
        uint64_t first = held_first_[W];
        uint64_t second = held_second_[W];
        if (!take_held) {
            first = equal_units<U>(px_, base, here);
            second = equal_units<U>(px_, base + 1, after);
        }
        const uint64_t third = equal_units<U>(px_, base + 2, next);
        uint64_t all = first & second & third & usable_bits;
        if (also != 0) all &= equal_units<U>(px_, base + also, broadcast_unit<U>(px_, c + also));
        three[W] = all;
        held_first_[W] = second;
        held_second_[W] = third;
        held_windows_ |= 1u << W;
        early |= all & kLayout.early_bits[W];
        late |= all & kLayout.windows[W].late;
    }

    // Entry k of 1..15 measured on its own; with `check`, skipped when it does not point
    // strictly back into the picture.
    template <bool check>
    bool try_early(int64_t c, int k, int64_t limit, Match& best) const {
        const int64_t d = table_[k];
        if (check && (d < 1 || d > c)) return false;
        return try_longer(c, k, limit, best);
    }

    // Keeps entry k when it is longer than the kept match (or than kMatchMin - 1 units when
    // there is none yet).
    bool try_longer(int64_t c, int k, int64_t limit, Match& best) const {
        const int64_t d = table_[k];
        const int64_t need = std::max<int64_t>(best.length, kMatchMin - 1);
        if (!same_unit<U>(px_, c + need, c + need - d)) return false;
        const int64_t length = match_length<U>(px_, c, d, limit);
        if (length <= need) return false;
        best = {k, length};
        return true;
    }

    // Keeps entry k, which comes before the kept entry, when it is at least as long.
    bool try_earlier(int64_t c, int k, int64_t limit, Match& best) const {
        const int64_t d = table_[k];
        if (!same_unit<U>(px_, c + best.length - 1, c + best.length - 1 - d)) return false;
        const int64_t length = match_length<U>(px_, c, d, limit);
        if (length < best.length) return false;
        best = {k, length};
        return true;
    }

    // The entries from 16 on whose bits are set, window by window.
    void walk_late_entries(int64_t c, const std::array<uint64_t, kWindowCount>& three,
                           int64_t limit, Match& best) const {
        for (int w = 0; w < kWindowCount; ++w) {
            const Window& window = kLayout.windows[w];
            const uint64_t mask = three[w] & window.late;
            if (mask == 0) continue;
            // A kept full-length match ahead of every entry of this window and of the later
            // windows, whose entries are larger still, is the result.
            if (best.length == limit && best.entry < window.first_entry) return;
            if (w == 0) {
                walk_short_window(c, mask, limit, best);
            } else if (walk_row_window(c, window, mask, limit, best)) {
                return;
            }
        }
    }

    // The short displacements' entries are not in order: any order, with ties going to the
    // smaller entry.
    void walk_short_window(int64_t c, uint64_t mask, int64_t limit, Match& best) const {
        const Window& window = kLayout.windows[0];
        while (mask != 0) {
            const int k = window.entry[std::countr_zero(mask)];
            mask &= mask - 1;
            if (best.found() && k < best.entry) {
                try_earlier(c, k, limit, best);
            } else if (best.length < limit) {
                try_longer(c, k, limit, best);
            }
        }
    }

    // A row window from its high bit down, that is in increasing entry order; true when no
    // later entry can change the result.
    bool walk_row_window(int64_t c, const Window& window, uint64_t mask, int64_t limit,
                         Match& best) const {
        while (mask != 0) {
            const int j = 63 - std::countl_zero(mask);
            mask &= ~(uint64_t{1} << j);
            const int k = window.entry[j];
            if (best.found() && k < best.entry) {
                try_earlier(c, k, limit, best);
            } else {
                if (best.length == limit) return true;
                try_longer(c, k, limit, best);
            }
        }
        return false;
    }

    std::vector<uint8_t> copy_;    // kPadUnits zero units, the picture, kPadUnits zero units
    const uint8_t* px_ = nullptr;  // unit 0 of the picture in copy_
    int64_t units_;
    CandidateTable table_;
    std::array<int64_t, kWindowCount> offset_{};  // a window starts this many units back
    std::array<uint64_t, kWindowCount> forward_{};
    int64_t all_whole_from_ = 0;
    // The displacements of the table that point back, each once, for the literal screen;
    // screened_ holds the positions from screen_from_ on that some displacement matches.
    std::vector<int64_t> screen_;
    int64_t screen_from_ = -kBlockPositions;
    uint64_t screened_ = 0;
    int literal_streak_ = 0;  // literals found one after the other just before
    // First-unit comparisons of positions held_for_ and held_for_ + 1, for the windows
    // whose bits are set in held_windows_.
    int64_t held_for_ = -1;
    uint32_t held_windows_ = 0;
    std::array<uint64_t, kWindowCount> held_first_{};
    std::array<uint64_t, kWindowCount> held_second_{};
};

template <int U>
CompressedRecord code_units(const ReducedImage& image, RecordWriter& writer) {
    const int64_t units = unit_count(image);
    // A picture without units has no first unit: the record is the header alone.
    if (units == 0) return finish_record(writer, true);
    const uint8_t* px = image.pixels;
    writer.put_bytes(px, U);  // the first unit goes out bare

    Type3Search<U> search(px, units, image.width);
    LzState state;
    int64_t c = 1;
    while (c < units) {
        // The last code is a match: packed literals could only reach its first byte, which
        // then lies past the stored record too.
        if (writer.past_buffer()) break;
        const Match match = search.find(c);
        if (!match.found()) {
            ++state.pending;
            ++c;
            continue;
        }
        flush_literals<U>(px + (c - state.pending) * U, kType3LiteralRunMax, state, writer);
        int64_t length = match.length;
        if (match.entry == 0) {
            // Long runs from one unit back, leaving kMatchMin to kShortMatchMax units for the
            // short match below.
            while (length > kShortMatchMax) {
                int64_t g = std::min(length, kLongRunMax);
                if (length - g < kMatchMin) g = length - kMatchMin;
                writer.put(kLongRunCode);
                writer.put(long_run_byte(g));
                c += g;
                length -= g;
            }
        }
        write_match({match.entry, length}, state, writer);
        c += length;
    }
    flush_literals<U>(px + (c - state.pending) * U, kType3LiteralRunMax, state, writer);
    return finish_record(writer, true);
}

}  // namespace

// Type 3: LZ coding on units (2 bytes for rgb565, otherwise 1) against the candidate table
// fitted to the picture's width, with a bare first unit, shorter literal runs than type 2
// and long runs from one unit back.
CompressedRecord compress_lz_type3(const ReducedImage& image, std::span<uint8_t> output) {
    RecordWriter writer(output);
    write_type3_header(image, writer);
    return type3_unit_size(image.mode) == kRgb565UnitSize ? code_units<2>(image, writer)
                                                          : code_units<1>(image, writer);
}

}  // namespace morvick
