#pragma once

#include <cstddef>
#include <cstdint>

namespace morvick {

// The rows of a picture as its inflated image data holds them: each a filter byte, then
// row_bytes bytes of pixel_bytes (1, 3 or 4) bytes a pixel. The rows are unfiltered in place;
// kUnfilterSlack bytes past the last row may be read (never written) on the way.
struct FilteredRows {
    uint8_t* data = nullptr;
    size_t rows = 0;
    size_t row_bytes = 0;
    size_t pixel_bytes = 0;
};

inline constexpr size_t kUnfilterSlack = 16;
// The longest row unfiltered: 800 pixels of four bytes.
inline constexpr size_t kMaxUnfilteredRow = 3200;

// Bytes of image data the rows take, filter bytes included.
constexpr size_t filtered_size(size_t rows, size_t row_bytes) {
    return rows * (row_bytes + 1);
}

inline uint8_t* row_at(const FilteredRows& rows, size_t r) {
    return rows.data + r * (rows.row_bytes + 1) + 1;
}

// Whether every row's filter type is one PNG defines (0 to 4).
bool filter_types_known(const FilteredRows& rows);

// Undoes the filter of row r in place, rows before it already undone. When rows r and r + 1
// are both Paeth rows (the costliest filter, each byte waiting on the one before), they are
// undone together, the second a little behind the first, so that two independent chains run
// side by side. Returns the number of rows undone (1 or 2). The filter types must be known.
size_t unfilter_next(const FilteredRows& rows, size_t r);

}  // namespace morvick
