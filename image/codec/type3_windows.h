#pragma once

// Where the type-3 search finds each entry of its table: besides entry 0, it sees the entries
// through windows of kWindowUnits units, one for each rows_back index. Window 0 covers the
// units just before the coded position, window w from 1 on the units around the position
// rows_back[w] rows up, from the leftmost column shift on. Bit j of a window stands for the
// unit at the window's start + j. The entries a short match can name (the early ones) are kept
// apart from the other window entries (the late ones): they are searched first, in order.
//
// The layout is worked out at compile time from the table's definition (record_format.h,
// lz_candidates.h), and the checks below hold it against the table itself: editing the table
// or its exchanges either keeps the search right or fails the build.

#include <algorithm>
#include <array>
#include <cstdint>

#include "image/codec/lz_candidates.h"
#include "image/codec/match_simd.h"
#include "image/codec/record_format.h"

namespace morvick {

inline constexpr int kWindowCount = static_cast<int>(rows_back.size());
// How far a row window starts left of the unit straight up: the leftmost column shift.
inline constexpr int kRowWindowShift = -column_shift.back();
inline constexpr int kFirstLateEntry = kShortMatchEntries;
static_assert(kWindowUnits == short_back.back(), "window 0 ends right before the position");
static_assert(column_shift.front() + kRowWindowShift < kWindowUnits, "a row fits its window");
static_assert(kWindowUnits <= 64, "a window is one 64-bit mask");

struct Type3Window {
    uint64_t late = 0;                  // bits of the entries from kFirstLateEntry on
    std::array<uint8_t, 64> entry{};    // the entry of each such bit
    int first_entry = kCandidateCount;  // the smallest of them
};

struct EarlyEntry {
    int window = 0;
    int bit = 0;
};

struct Type3WindowLayout {
    std::array<Type3Window, kWindowCount> windows{};
    std::array<EarlyEntry, kFirstLateEntry> early{};  // window and bit of the early entries
    std::array<uint64_t, kWindowCount> early_bits{};  // the bits of the early entries by window
};

// The entry that holds, after the exchanges, what the plain table had at `plain`.
constexpr int exchanged(int plain) {
    for (const CandidatePair& pair : type3_swaps) {
        if (pair.first == plain) return pair.second;
        if (pair.second == plain) return pair.first;
    }
    return plain;
}

// Units back from the coded position to the start of window w, in rows of width units.
constexpr int64_t window_offset(int w, int64_t width) {
    return w == 0 ? kWindowUnits : rows_back[w] * width + kRowWindowShift;
}

constexpr Type3WindowLayout build_type3_layout() {
    Type3WindowLayout layout{};
    auto place = [&](int w, int bit, int plain) {
        const int entry = exchanged(plain);
        if (entry == 0) return;
        if (entry < kFirstLateEntry) {
            layout.early[entry] = {w, bit};
            layout.early_bits[w] |= uint64_t{1} << bit;
            return;
        }
        Type3Window& window = layout.windows[w];
        window.late |= uint64_t{1} << bit;
        window.entry[bit] = static_cast<uint8_t>(entry);
        window.first_entry = std::min(window.first_entry, entry);
    };
    for (int i = 0; i < kShortCandidates; ++i) place(0, kWindowUnits - short_back[i], i);
    for (int w = 1; w < kWindowCount; ++w) {
        for (int i = 0; i < kColumnShifts; ++i) {
            place(w, column_shift[i] + kRowWindowShift, kColumnShifts * w + i);
        }
    }
    return layout;
}

inline constexpr Type3WindowLayout kType3Layout = build_type3_layout();

// ---- Checks of the layout ----

// Every entry but 0 has exactly one place, and every (window, bit) that holds one stands for
// that entry's displacement in the type-3 table: window offset - bit units back, for rows of
// any width wider than the largest column shift.
constexpr bool layout_maps_back_to_the_table(int64_t width) {
    const CandidateTable table = build_type3_table(width);
    std::array<int, kCandidateCount> places{};
    for (int k = 1; k < kFirstLateEntry; ++k) {
        const EarlyEntry e = kType3Layout.early[k];
        if ((kType3Layout.early_bits[e.window] >> e.bit & 1) == 0) return false;
        if (window_offset(e.window, width) - e.bit != table[k]) return false;
        ++places[k];
    }
    for (int w = 0; w < kWindowCount; ++w) {
        const Type3Window& window = kType3Layout.windows[w];
        if ((window.late & kType3Layout.early_bits[w]) != 0) return false;
        for (int bit = 0; bit < 64; ++bit) {
            if ((window.late >> bit & 1) == 0) continue;
            const int k = window.entry[bit];
            if (k < kFirstLateEntry || window_offset(w, width) - bit != table[k]) return false;
            ++places[k];
        }
    }
    if (places[0] != 0) return false;
    for (int k = 1; k < kCandidateCount; ++k) {
        if (places[k] != 1) return false;
    }
    return true;
}
static_assert(layout_maps_back_to_the_table(column_shift.front() + 1) &&
                  layout_maps_back_to_the_table(160) && layout_maps_back_to_the_table(400),
              "every window bit maps back to its entry's displacement");

// Entry 0, the long run's displacement, is the unit right before the position: found by the
// search on its own, so it has no bit.
static_assert(build_type3_table(160)[0] == kLongRunDisplacement);

// What the search's early stops rely on: walking a row window from its high bit down visits
// its entries in increasing order, and each row window's entries come after those of the
// windows before it.
constexpr bool row_windows_in_entry_order() {
    int last = 0;
    for (int w = 1; w < kWindowCount; ++w) {
        const Type3Window& window = kType3Layout.windows[w];
        if (window.first_entry <= kType3Layout.windows[w - 1].first_entry) return false;
        for (int bit = 63; bit >= 0; --bit) {
            if ((window.late >> bit & 1) == 0) continue;
            if (window.entry[bit] <= last) return false;
            last = window.entry[bit];
        }
    }
    return true;
}
static_assert(row_windows_in_entry_order());

// The search compares windows 0..n - 1 before it tries the early entries: they must all lie
// in those windows.
constexpr bool early_entries_within(int windows) {
    for (int k = 1; k < kFirstLateEntry; ++k) {
        if (kType3Layout.early[k].window >= windows) return false;
    }
    return true;
}

}  // namespace morvick
