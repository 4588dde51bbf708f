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
#include "image/codec/type3_windows.h"

namespace morvick {

namespace {

// The search compares windows 0..4 before it tries the early entries, then windows 5..7.
static_assert(early_entries_within(5));

// The windows and the literal screen look for kMatchMin equal units in a row as three masks.
static_assert(kMatchMin == 3);

template <int U>
bool same_unit(const uint8_t* px, int64_t a, int64_t b) {
    return simd_portable::load_unit<U>(px + a * U) == simd_portable::load_unit<U>(px + b * U);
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

// The units from position c on that the windows are compared with.
struct Probe {
    int64_t c = 0;
    simd::Unit here;   // unit c
    simd::Unit after;  // unit c + 1
    simd::Unit next;   // unit c + 2
    int64_t also = 0;  // when not 0, unit c + also must match as well
    simd::Unit at_also;
};

// What comparing the windows found at one position.
struct WindowHits {
    std::array<uint64_t, kWindowCount> three{};  // by window: the entries whose units match
    uint64_t early = 0;  // not 0 when an entry a short match can name is among them
    uint64_t late = 0;   // not 0 when a later entry is among them
};

// Window comparisons kept for the next position: for the windows whose bits are set in
// `windows`, each window's comparisons with the first and second unit of `position`, which
// the search of the position before made as its second and third.
struct HeldUnits {
    int64_t position = -1;
    uint32_t windows = 0;
    std::array<uint64_t, kWindowCount> first{};
    std::array<uint64_t, kWindowCount> second{};
};

// Where each window starts, counted back from the coded position, and its bits that point
// strictly back (narrow rows have others).
struct WindowOffsets {
    std::array<int64_t, kWindowCount> offset{};
    std::array<uint64_t, kWindowCount> forward{};
};

WindowOffsets window_offsets(int64_t width) {
    WindowOffsets w;
    for (int i = 0; i < kWindowCount; ++i) {
        w.offset[i] = window_offset(i, width);
        // Bit j stands for offset - j units back.
        w.forward[i] = w.offset[i] >= 64 ? ~uint64_t{0} : (uint64_t{1} << w.offset[i]) - 1;
    }
    return w;
}

// The position from which every window starts at or after unit 0 and every entry points
// strictly back into the picture; never for rows no wider than the largest column shift.
int64_t all_whole_from(int64_t width, const WindowOffsets& windows) {
    if (width <= column_shift.front()) return std::numeric_limits<int64_t>::max();
    return std::max<int64_t>(kWindowUnits, windows.offset[kWindowCount - 1]);
}

// The displacements of the table that point back, each once, in increasing order: the first
// `count` of `values`. Held in place, as a search is made for every picture.
struct Displacements {
    std::array<int64_t, kCandidateCount> values{};
    size_t count = 0;

    const int64_t* begin() const { return values.data(); }
    const int64_t* end() const { return values.data() + count; }
};

Displacements backward_displacements(const CandidateTable& table) {
    Displacements list;
    for (const int64_t d : table) {
        if (d >= 1) list.values[list.count++] = d;
    }
    std::sort(list.values.begin(), list.values.begin() + static_cast<ptrdiff_t>(list.count));
    list.count = static_cast<size_t>(
        std::unique(list.values.begin(), list.values.begin() + static_cast<ptrdiff_t>(list.count)) -
        list.values.begin());
    return list;
}

// The picture's units between kPadUnits zero units on either side.
std::vector<uint8_t> padded_copy(const uint8_t* pixels, int64_t units, int unit_size) {
    const auto pad = static_cast<size_t>(kPadUnits * unit_size);
    const size_t bytes = units > 0 ? static_cast<size_t>(units) * unit_size : 0;
    std::vector<uint8_t> copy(pad + bytes + pad, 0);
    if (bytes > 0) std::memcpy(copy.data() + pad, pixels, bytes);
    return copy;
}

// The literal screen of a run of literals: kBlockPositions positions at a time, for every
// displacement of the table it compares the kSpanUnits units from the position on with those
// one displacement back and keeps the positions where three units in a row agree. A position
// with no such displacement is a literal without further search.
template <int U>
class LiteralScreen {
  public:
    explicit LiteralScreen(const CandidateTable& table)
        : displacements_(backward_displacements(table)) {}

    // Whether the last block screened holds position c.
    bool covers(int64_t c) const { return c >= from_ && c < from_ + kBlockPositions; }
    // Whether some displacement matches kMatchMin units at c, a position the block covers.
    bool matches(int64_t c) const { return (positions_ >> (c - from_) & 1) != 0; }

    // Screens positions x .. x + kBlockPositions - 1 of the picture whose unit 0 is at px;
    // every displacement of the table reaches back into the picture from there, and the
    // kSpanUnits units from x on are readable.
    void screen(const uint8_t* px, int64_t x) {
        const uint8_t* here = px + x * U;
        uint64_t any = 0;
        for (const int64_t d : displacements_) {
            const uint64_t m = simd::equal_units<U>(here, here - d * U);
            any |= m & m >> 1 & m >> 2;
        }
        from_ = x;
        positions_ = any & ((uint64_t{1} << kBlockPositions) - 1);
    }

  private:
    Displacements displacements_;
    int64_t from_ = -kBlockPositions;
    uint64_t positions_ = 0;
};

// The search for one picture. It finds, position for position, exactly what the plain search
// of reference::type3 in support/reference/compress_reference.h finds by measuring every entry
// in turn; the identity tests and the type-3 benchmark hold the two against each other.
//
// The windows are compared with the three units from the coded position on, and only
// entries whose bit survives are measured: the entries a short match can name first, in
// order, then the later ones window by window. Windows 0..4, which hold the early entries,
// are compared first; when one of those entries already gives the full length, windows 5..7
// are not needed. Between calls the search keeps each window's comparisons of the two units
// after the position last searched: while positions are literals, one after the other, a new
// position needs the comparison of one unit per window. After a match, entries 1..6 are
// first measured one by one, as the nearest neighbours often give the whole length.
//
// After kScreenAfter literals in a row, the literal screen rules out the positions ahead
// where no displacement of the table matches three units.
template <int U>
class Type3Search {
  public:
    Type3Search(const uint8_t* pixels, int64_t units, int64_t width)
        : units_(units),
          table_(build_type3_table(width)),
          windows_(window_offsets(width)),
          all_whole_from_(all_whole_from(width, windows_)),
          copy_(padded_copy(pixels, units, U)),
          px_(copy_.data() + kPadUnits * U),
          screen_(table_) {}

    // The first entry with the greatest length at position c, entry 0 measured up to the
    // end of the picture and every other entry up to kLongMatchMax units. Lengths below
    // kMatchMin give a literal whichever entry found them, so only longer matches are looked
    // for. literals_before counts the positions just before c that were literals.
    Match find(int64_t c, int64_t literals_before) {
        if (screen_.covers(c)) {
            if (!screen_.matches(c)) return {};
        } else if (literals_before >= kScreenAfter && c >= all_whole_from_ &&
                   c + kSpanUnits <= units_) {
            screen_.screen(px_, c);
            if (!screen_.matches(c)) return {};
        }

        const int64_t remaining = units_ - c;
        Match best{0, match_length<U>(px_, c, kLongRunDisplacement, remaining)};
        const int64_t limit = std::min(remaining, kLongMatchMax);
        // No other entry can be longer than limit, and entry 0 wins ties.
        if (best.length >= limit || limit < kMatchMin) return best;
        return c >= all_whole_from_ ? search_windows<true>(c, limit, best)
                                    : search_windows<false>(c, limit, best);
    }

  private:
    template <bool whole>
    Match search_windows(int64_t c, int64_t limit, Match best) {
        const uint32_t held = held_.position == c ? held_.windows : 0;
        held_.position = c + 1;
        held_.windows = 0;
        // After a match the nearest entries are tried one by one first.
        const int first_from_bits = held == 0 ? kTriedFirst + 1 : 1;
        for (int k = 1; k < first_from_bits; ++k) {
            if (try_early<!whole>(c, k, limit, best) && best.length == limit) return best;
        }

        WindowHits hits;
        // A kept match from the entries tried one by one can only be beaten by a longer one:
        // the fresh comparisons also take the unit at its length.
        const int64_t also = held == 0 && best.found() ? best.length : 0;
        compare_windows<whole>(c, held, also, hits, std::index_sequence<0, 1, 2, 3, 4>{});
        if (hits.early != 0) {
            for (int k = first_from_bits; k < kFirstLateEntry; ++k) {
                const EarlyEntry& e = kType3Layout.early[k];
                if ((hits.three[e.window] >> e.bit & 1) == 0) continue;
                if (try_longer(c, k, limit, best) && best.length == limit) return best;
            }
        }
        compare_windows<whole>(c, held, also, hits, std::index_sequence<5, 6, 7>{});
        // Most literal positions end here: no candidate shares three units.
        if (hits.late != 0) walk_late_entries(c, hits.three, limit, best);
        return best;
    }

    // Compares the windows W with the three units from c on; a window in `held` takes the
    // comparisons of units c and c + 1 kept from the position before. Away from the top
    // (`whole`) every window bit that stands for an entry is usable; near the top only those
    // whose source lies in the picture, and a window with none is skipped. The windows are
    // unrolled so that their masks are constants.
    template <bool whole, size_t... W>
    void compare_windows(int64_t c, uint32_t held, int64_t also, WindowHits& hits,
                         std::index_sequence<W...>) {
        constexpr uint32_t windows = ((1u << W) | ...);
        Probe probe;
        probe.c = c;
        probe.next = simd::unit_at<U>(px_ + (c + 2) * U);
        if (whole && (held & windows) == windows) {
            (record<W>(compare_window<W>(probe, true, ~uint64_t{0}), hits), ...);
            return;
        }
        probe.here = simd::unit_at<U>(px_ + c * U);
        probe.after = simd::unit_at<U>(px_ + (c + 1) * U);
        probe.also = also;
        if (also != 0) probe.at_also = simd::unit_at<U>(px_ + (c + also) * U);
        (record<W>(
             compare_window<W>(probe, (held >> W & 1) != 0, whole ? ~uint64_t{0} : usable(W, c)),
             hits),
         ...);
    }

    // Bits of window w at position c whose entries point strictly back into the picture.
    uint64_t usable(int w, int64_t c) const {
        const int64_t base = c - windows_.offset[w];
        if (base >= 0) return windows_.forward[w];
        if (base < -63) return 0;
        return windows_.forward[w] & ~uint64_t{0} << -base;
    }

    // The bits of window W whose entries match the probe's units, taking the first two
    // comparisons from those held when take_held; keeps the comparisons of units c + 1 and
    // c + 2 for the next position.
    template <size_t W>
    uint64_t compare_window(const Probe& probe, bool take_held, uint64_t usable_bits) {
        if (usable_bits == 0) return 0;
        const uint8_t* base = px_ + (probe.c - windows_.offset[W]) * U;
        uint64_t first = held_.first[W];
        uint64_t second = held_.second[W];
        if (!take_held) {
            first = simd::equal_to_unit<U>(base, probe.here);
            second = simd::equal_to_unit<U>(base + U, probe.after);
        }
        const uint64_t third = simd::equal_to_unit<U>(base + 2 * U, probe.next);
        uint64_t all = first & second & third & usable_bits;
        if (probe.also != 0) all &= simd::equal_to_unit<U>(base + probe.also * U, probe.at_also);
        held_.first[W] = second;
        held_.second[W] = third;
        held_.windows |= 1u << W;
        return all;
    }

    template <size_t W>
    static void record(uint64_t bits, WindowHits& hits) {
        hits.three[W] = bits;
        hits.early |= bits & kType3Layout.early_bits[W];
        hits.late |= bits & kType3Layout.windows[W].late;
    }

    // Entry k of the early ones measured on its own; with `check`, skipped when it does not
    // point strictly back into the picture.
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

    // The entries from kFirstLateEntry on whose bits are set, window by window.
    void walk_late_entries(int64_t c, const std::array<uint64_t, kWindowCount>& three,
                           int64_t limit, Match& best) const {
        for (int w = 0; w < kWindowCount; ++w) {
            const Type3Window& window = kType3Layout.windows[w];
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
        const Type3Window& window = kType3Layout.windows[0];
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
    bool walk_row_window(int64_t c, const Type3Window& window, uint64_t mask, int64_t limit,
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

    // Fixed for the picture.
    const int64_t units_;
    const CandidateTable table_;
    const WindowOffsets windows_;
    const int64_t all_whole_from_;
    const std::vector<uint8_t> copy_;  // kPadUnits zero units, the picture, kPadUnits zero units
    const uint8_t* const px_;          // unit 0 of the picture in copy_

    // Carried from one position to the next.
    LiteralScreen<U> screen_;
    HeldUnits held_;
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
        const Match match = search.find(c, state.pending);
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
    return type3_unit_size(image.output_mode) == kRgb565UnitSize ? code_units<2>(image, writer)
                                                                 : code_units<1>(image, writer);
}

}  // namespace morvick
