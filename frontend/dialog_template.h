#pragma once

#include <cstddef>

namespace morvick {

// A rectangle in dialog units: horizontal units are quarters of the dialog font's average
// character width, vertical units eighths of its height.
struct DialogRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The identifier of a control that sends no commands and is never addressed by number.
inline constexpr int kNoControlId = -1;

// Whether a table of controls holds each one at the index of its role, so that a role finds
// its control without a search.
template <class Table>
constexpr bool is_indexed_by_role(const Table& table) {
    for (size_t i = 0; i < table.size(); ++i) {
        if (static_cast<size_t>(table[i].role) != i) return false;
    }
    return true;
}

}  // namespace morvick
