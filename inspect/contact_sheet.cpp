/*
 * Turns pictures into small opaque thumbnails and lays them out on one numbered sheet.
 * make_thumbnail reduces one picture by averaging square blocks over a checkerboard;
 * compose_contact_sheet takes a list of such results, sizes the sheet to their count, and for each
 * entry copies the thumbnail in or draws a crossed box, then adds the entry's index. All pixels
 * are written through set_pixel, which clips to the picture and sets full alpha, so the drawing
 * code above it does no bounds checks.
 */
#include "inspect/contact_sheet.h"

#include <algorithm>
#include <array>
#include <string>

namespace morvick {

namespace {

// Five rows of three bits a digit, the leftmost pixel in the highest bit.
constexpr std::array<std::array<uint8_t, 5>, 10> kDigits = {{
    {7, 5, 5, 5, 7},  // 0
    {2, 6, 2, 2, 7},  // 1
    {7, 1, 7, 4, 7},  // 2
    {7, 1, 7, 1, 7},  // 3
    {5, 5, 7, 1, 1},  // 4
    {7, 4, 7, 1, 7},  // 5
    {7, 4, 7, 5, 7},  // 6
    {7, 1, 1, 1, 1},  // 7
    {7, 5, 7, 5, 7},  // 8
    {7, 5, 7, 1, 7},  // 9
}};
// These must match kDigits: three bits in a row, five rows in a digit.
constexpr int kGlyphWidth = 3;
constexpr int kGlyphHeight = 5;
constexpr int kGlyphGap = 1;

constexpr int kLabelScale = 2;
constexpr int32_t kCellMargin = 6;
// The digits take 5 x 2 = 10 rows and start 3 rows below the box, so 14 rows leave one spare. A
// whole cell is then 86 x 80 pixels.
constexpr int32_t kLabelHeight = kGlyphHeight * kLabelScale + 4;
constexpr int32_t kCellWidth = kThumbnailWidth + kCellMargin;
constexpr int32_t kCellHeight = kThumbnailHeight + kLabelHeight + kCellMargin;

constexpr Rgb kSheetGround = {48, 48, 48};
constexpr Rgb kLabelColour = {240, 240, 240};
constexpr Rgb kMissingColour = {220, 40, 40};
constexpr Rgb kCheckLight = {236, 236, 236};
constexpr Rgb kCheckDark = {196, 196, 196};
constexpr int32_t kCheckSize = 4;

void set_pixel(RgbaPicture& picture, int32_t x, int32_t y, Rgb colour) {
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return;
    uint8_t* out = picture.pixel(x, y);
    out[0] = colour[0];
    out[1] = colour[1];
    out[2] = colour[2];
    out[3] = 255;
}

// Neither side may be negative, since both are cast to size_t for the buffer size. The buffer has
// to be sized before the loop writes into it.
RgbaPicture filled_picture(int32_t width, int32_t height, Rgb colour) {
    RgbaPicture picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(4 * static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) set_pixel(picture, x, y, colour);
    }
    return picture;
}

// Squares alternate every 4 pixels: (3, 0) is light, (4, 0) dark and (4, 4) light again.
Rgb checker_colour(int32_t x, int32_t y) {
    return (x / kCheckSize + y / kCheckSize) % 2 == 0 ? kCheckLight : kCheckDark;
}

// The average of one factor x factor block, alpha-weighted, over the checkerboard.
Rgb block_colour(const RgbaPicture& picture, int32_t x0, int32_t y0, int32_t factor, Rgb ground) {
    // Colours are summed multiplied by their alpha, so a fully transparent pixel adds none of its
    // hidden colour. With the rounding term below, 32 bits are enough for factors up to 256.
    uint32_t sum[3] = {0, 0, 0};
    uint32_t alpha_sum = 0;
    uint32_t count = 0;
    // Blocks at the right and bottom edges may be cut short, and count then holds just the pixels
    // inside. The corner (x0, y0) must lie in the picture, or count stays 0 and the division below
    // fails.
    for (int32_t y = y0; y < std::min(y0 + factor, picture.height); ++y) {
        for (int32_t x = x0; x < std::min(x0 + factor, picture.width); ++x) {
            const uint8_t* p = picture.pixel(x, y);
            for (int c = 0; c < 3; ++c) sum[c] += uint32_t{p[c]} * p[3];
            alpha_sum += p[3];
            ++count;
        }
    }
    Rgb colour;
    // The ground fills whatever alpha is lacking, and full / 2 rounds to nearest. One pixel of 200
    // with alpha 128 over 236 gives 200 x 128 + 236 x 127 = 55572, and (55572 + 127) / 255 = 218.
    const uint32_t full = 255 * count;
    for (int c = 0; c < 3; ++c) {
        const uint32_t blended =
            sum[c] + uint32_t{ground[static_cast<size_t>(c)]} * (full - alpha_sum);
        colour[static_cast<size_t>(c)] = static_cast<uint8_t>((blended + full / 2) / full);
    }
    return colour;
}

void place(RgbaPicture& sheet, const RgbaPicture& thumbnail, int32_t left, int32_t top) {
    for (int32_t y = 0; y < thumbnail.height; ++y) {
        for (int32_t x = 0; x < thumbnail.width; ++x) {
            const uint8_t* p = thumbnail.pixel(x, y);
            set_pixel(sheet, left + x, top + y, {p[0], p[1], p[2]});
        }
    }
}

// A box with both diagonals, standing for a picture that could not be shown.
void draw_missing(RgbaPicture& sheet, int32_t left, int32_t top) {
    for (int32_t x = 0; x < kThumbnailWidth; ++x) {
        // Maps columns 0 to 79 onto rows 0 to 59; column 40 gives row 29, and its mirror is row
        // 30. The box is wider than high, so one pixel a column leaves no gap in the diagonals.
        const int32_t y = x * (kThumbnailHeight - 1) / (kThumbnailWidth - 1);
        set_pixel(sheet, left + x, top + y, kMissingColour);
        set_pixel(sheet, left + x, top + kThumbnailHeight - 1 - y, kMissingColour);
        set_pixel(sheet, left + x, top, kMissingColour);
        set_pixel(sheet, left + x, top + kThumbnailHeight - 1, kMissingColour);
    }
    for (int32_t y = 0; y < kThumbnailHeight; ++y) {
        set_pixel(sheet, left, top + y, kMissingColour);
        set_pixel(sheet, left + kThumbnailWidth - 1, top + y, kMissingColour);
    }
}

}  // namespace

RgbaPicture make_thumbnail(const RgbaPicture& picture) {
    if (picture.width <= 0 || picture.height <= 0) return {};
    // Both divisions round up, so the larger need wins: 200 x 90 needs 3 for the width and 2 for
    // the height, and factor 3 gives 67 x 30.
    const int32_t factor =
        std::max({int32_t{1}, (picture.width + kThumbnailWidth - 1) / kThumbnailWidth,
                  (picture.height + kThumbnailHeight - 1) / kThumbnailHeight});
    RgbaPicture thumbnail = filled_picture((picture.width + factor - 1) / factor,
                                           (picture.height + factor - 1) / factor, {0, 0, 0});
    for (int32_t y = 0; y < thumbnail.height; ++y) {
        for (int32_t x = 0; x < thumbnail.width; ++x) {
            // The checkerboard is taken at thumbnail coordinates, which keeps its squares the same
            // size whatever the factor.
            set_pixel(thumbnail, x, y,
                      block_colour(picture, x * factor, y * factor, factor, checker_colour(x, y)));
        }
    }
    return thumbnail;
}

int32_t number_width(size_t number, int scale) {
    const auto digits = static_cast<int32_t>(std::to_string(number).size());
    // The gap after the last digit is not counted: two digits at scale 2 are (2 x 4 - 1) x 2 = 14
    // pixels wide.
    return (digits * (kGlyphWidth + kGlyphGap) - kGlyphGap) * scale;
}

void draw_number(RgbaPicture& picture, int32_t x, int32_t y, size_t number, int scale, Rgb colour) {
    const std::string digits = std::to_string(number);
    for (size_t d = 0; d < digits.size(); ++d) {
        const auto& glyph = kDigits[static_cast<size_t>(digits[d] - '0')];
        const int32_t left = x + static_cast<int32_t>(d) * (kGlyphWidth + kGlyphGap) * scale;
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int column = 0; column < kGlyphWidth; ++column) {
                // Column 0 tests the highest of the three bits, so a row value of 6 sets the left
                // and middle pixels.
                if (!(glyph[static_cast<size_t>(row)] >> (kGlyphWidth - 1 - column) & 1)) continue;
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        set_pixel(picture, left + column * scale + dx, y + row * scale + dy,
                                  colour);
                    }
                }
            }
        }
    }
}

RgbaPicture compose_contact_sheet(std::span<const std::optional<RgbaPicture>> thumbnails) {
    const auto count = static_cast<int32_t>(thumbnails.size());
    // A short list narrows the sheet, and 45 entries give 20 columns and 3 rows. The lower bound
    // of 1 prevents a division by zero for an empty list, which yields one blank cell.
    const int32_t columns = std::clamp(count, int32_t{1}, kSheetColumns);
    const int32_t rows = std::max(int32_t{1}, (count + columns - 1) / columns);
    // Each cell includes the margin to its right and below; the extra kCellMargin supplies the
    // left and top edges.
    RgbaPicture sheet = filled_picture(columns * kCellWidth + kCellMargin,
                                       rows * kCellHeight + kCellMargin, kSheetGround);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t cell_left = kCellMargin + (i % columns) * kCellWidth;
        const int32_t cell_top = kCellMargin + (i / columns) * kCellHeight;
        const std::optional<RgbaPicture>& thumbnail = thumbnails[static_cast<size_t>(i)];
        if (thumbnail && thumbnail->width > 0) {
            // Centred in the box; the box is the largest a thumbnail can be.
            place(sheet, *thumbnail, cell_left + (kThumbnailWidth - thumbnail->width) / 2,
                  cell_top + (kThumbnailHeight - thumbnail->height) / 2);
        } else {
            draw_missing(sheet, cell_left, cell_top);
        }
        const auto number = static_cast<size_t>(i);
        draw_number(sheet, cell_left + (kThumbnailWidth - number_width(number, kLabelScale)) / 2,
                    cell_top + kThumbnailHeight + 3, number, kLabelScale, kLabelColour);
    }
    return sheet;
}

}  // namespace morvick
