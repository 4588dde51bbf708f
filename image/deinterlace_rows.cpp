/*
 * Sizes, checks and unpacks interlaced image data, whose passes lie back to back in one buffer. A
 * single walk finds where each pass starts and hands it to a callback, so all three jobs agree on
 * the layout. Unpacking undoes a pass's filters inside that buffer, then copies its pixels to
 * their final places.
 */
#include "image/deinterlace_rows.h"

#include <cstring>

namespace morvick {

namespace {

// The passes as FilteredRows, one after another from data; returns the bytes they take.
template <typename Visit>
size_t for_each_pass(uint8_t* data, size_t width, size_t height, size_t pixel_bytes,
                     Visit&& visit) {
    size_t at = 0;
    for (const Adam7Pass& pass : kAdam7) {
        const PassSize size = pass_size(pass, width, height);
        // At width 4 and height 8, pass 1 has one row but no columns; counting a filter byte for
        // it would shift every later pass.
        if (size.width == 0 || size.height == 0) continue;
        const FilteredRows rows{data == nullptr ? nullptr : data + at, size.height,
                                size.width * pixel_bytes, pixel_bytes};
        visit(pass, rows);
        at += filtered_size(rows.rows, rows.row_bytes);
    }
    return at;
}

template <size_t kBytes>
void scatter_pass(const Adam7Pass& pass, const FilteredRows& rows, uint8_t* out,
                  size_t out_row_bytes) {
    const size_t pixels = rows.row_bytes / kBytes;
    for (size_t r = 0; r < rows.rows; ++r) {
        const uint8_t* from = row_at(rows, r);
        // For pass 3 (x0 2, dx 4, dy 4), row 1 pixel 2 lands in row 4, column 10.
        uint8_t* to = out + (pass.y0 + r * pass.dy) * out_row_bytes + pass.x0 * kBytes;
        for (size_t k = 0; k < pixels; ++k)
            std::memcpy(to + k * pass.dx * kBytes, from + k * kBytes, kBytes);
    }
}

}  // namespace

PassSize pass_size(const Adam7Pass& pass, size_t width, size_t height) {
    PassSize size;
    // Rounds up: width 10 with x0 4 and dx 8 gives 13 / 8 = 1 column. The guard keeps the unsigned
    // subtraction from wrapping.
    if (width > pass.x0) size.width = (width - pass.x0 + pass.dx - 1) / pass.dx;
    if (height > pass.y0) size.height = (height - pass.y0 + pass.dy - 1) / pass.dy;
    return size;
}

size_t interlaced_size(size_t width, size_t height, size_t pixel_bytes) {
    return for_each_pass(nullptr, width, height, pixel_bytes,
                         [](const Adam7Pass&, const FilteredRows&) {});
}

bool passes_filter_types_known(uint8_t* data, size_t width, size_t height, size_t pixel_bytes) {
    bool known = true;
    for_each_pass(data, width, height, pixel_bytes,
                  [&](const Adam7Pass&, const FilteredRows& rows) {
                      known = known && filter_types_known(rows);
                  });
    return known;
}

void deinterlace_rows(uint8_t* data, size_t width, size_t height, size_t pixel_bytes, uint8_t* out,
                      size_t out_row_bytes) {
    for_each_pass(data, width, height, pixel_bytes,
                  [&](const Adam7Pass& pass, const FilteredRows& rows) {
                      // Advances by the count unfilter_next returns; the whole pass is unfiltered
                      // before any pixel is copied.
                      for (size_t r = 0; r < rows.rows;) r += unfilter_next(rows, r);
                      if (pixel_bytes == 1) {
                          scatter_pass<1>(pass, rows, out, out_row_bytes);
                      } else if (pixel_bytes == 3) {
                          scatter_pass<3>(pass, rows, out, out_row_bytes);
                      } else {
                          // Any size other than 1 or 3 is copied as four bytes.
                          scatter_pass<4>(pass, rows, out, out_row_bytes);
                      }
                  });
}

}  // namespace morvick
