/*
 * Draws a numbered grid of reduced pictures into one RGBA image, with a line of text above it, and
 * builds that text. A picture is first shrunk to fit a fixed box and blended over a checkerboard,
 * then the sheet copies it into its cell with its index below; an absent or empty one gets a
 * crossed box instead. Letters come from a small built-in bitmap font. Drawing onto an existing
 * picture goes through one pixel writer that clips at the edges, so the layout code does no bounds
 * checks. The title text depends on screen formats gathered record by record, which must all be
 * added before the title is made.
 */
#include "inspect/contact_sheet.h"

#include <algorithm>
#include <array>
#include <string>

#include "inspect/text_format.h"
#include "job/output_mode.h"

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
// The other characters of a title, in the same form.
struct Glyph {
    // Letters are stored in upper case only, since the lookup folds lower case before it searches.
    char c;
    std::array<uint8_t, 5> rows;
};
// The entry for '?' must stay: the lookup falls back to it for every character it does not find,
// and would recurse without end if it were gone.
constexpr Glyph kGlyphs[] = {
    {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}}, {'C', {3, 4, 4, 4, 3}}, {'D', {6, 5, 5, 5, 6}},
    {'E', {7, 4, 6, 4, 7}}, {'F', {7, 4, 6, 4, 4}}, {'G', {3, 4, 5, 5, 3}}, {'H', {5, 5, 7, 5, 5}},
    {'I', {7, 2, 2, 2, 7}}, {'J', {1, 1, 1, 5, 2}}, {'K', {5, 5, 6, 5, 5}}, {'L', {4, 4, 4, 4, 7}},
    {'M', {5, 7, 7, 5, 5}}, {'N', {6, 5, 5, 5, 5}}, {'O', {2, 5, 5, 5, 2}}, {'P', {6, 5, 6, 4, 4}},
    {'Q', {2, 5, 5, 6, 3}}, {'R', {6, 5, 6, 5, 5}}, {'S', {3, 4, 2, 1, 6}}, {'T', {7, 2, 2, 2, 2}},
    {'U', {5, 5, 5, 5, 7}}, {'V', {5, 5, 5, 5, 2}}, {'W', {5, 5, 7, 7, 5}}, {'X', {5, 5, 2, 5, 5}},
    {'Y', {5, 5, 2, 2, 2}}, {'Z', {7, 1, 2, 4, 7}}, {' ', {0, 0, 0, 0, 0}}, {'.', {0, 0, 0, 0, 2}},
    {',', {0, 0, 0, 2, 4}}, {'(', {1, 2, 2, 2, 1}}, {')', {4, 2, 2, 2, 4}}, {'-', {0, 0, 7, 0, 0}},
    {'_', {0, 0, 0, 0, 7}}, {'/', {1, 1, 2, 4, 4}}, {':', {0, 2, 0, 2, 0}}, {'?', {6, 1, 2, 0, 2}},
};

// The rows of a character's glyph.
std::array<uint8_t, 5> glyph_of(char c) {
    if (c >= '0' && c <= '9') return kDigits[static_cast<size_t>(c - '0')];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const Glyph& glyph : kGlyphs) {
        if (glyph.c == c) return glyph.rows;
    }
    return glyph_of('?');
}

constexpr int kGlyphWidth = 3;
constexpr int kGlyphHeight = 5;
constexpr int kGlyphGap = 1;

// Each font pixel becomes a 2 x 2 square, so a label is 10 pixels high.
constexpr int kLabelScale = 2;
constexpr int32_t kCellMargin = 6;
// The label starts 3 pixels below the thumbnail box and is 10 high, which leaves one spare row of
// these 14.
constexpr int32_t kLabelHeight = kGlyphHeight * kLabelScale + 4;
constexpr int32_t kCellWidth = kThumbnailWidth + kCellMargin;
constexpr int32_t kCellHeight = kThumbnailHeight + kLabelHeight + kCellMargin;
// The title occupies rows 6 to 15 and this adds 16 to the top of the grid, so the first cells
// start at row 22, one margin below the text.
constexpr int32_t kTitleHeight = kGlyphHeight * kLabelScale + kCellMargin;

constexpr Rgb kSheetGround = {48, 48, 48};
constexpr Rgb kLabelColour = {240, 240, 240};
constexpr Rgb kMissingColour = {220, 40, 40};
constexpr Rgb kCheckLight = {236, 236, 236};
constexpr Rgb kCheckDark = {196, 196, 196};
constexpr int32_t kCheckSize = 4;

// Pixels outside the picture are dropped, and those written become fully opaque whatever was there
// before.
void set_pixel(RgbaPicture& picture, int32_t x, int32_t y, Rgb colour) {
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return;
    uint8_t* out = picture.pixel(x, y);
    out[0] = colour[0];
    out[1] = colour[1];
    out[2] = colour[2];
    out[3] = 255;
}

// The size fields are set before the fill because the pixel writer clips against them.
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

// Squares are 4 pixels wide in thumbnail coordinates, so the pattern looks the same however much
// the picture was shrunk: x = 3, y = 0 is light and x = 4, y = 0 is dark.
Rgb checker_colour(int32_t x, int32_t y) {
    return (x / kCheckSize + y / kCheckSize) % 2 == 0 ? kCheckLight : kCheckDark;
}

// The average of one factor x factor block, alpha-weighted, over the checkerboard.
Rgb block_colour(const RgbaPicture& picture, int32_t x0, int32_t y0, int32_t factor, Rgb ground) {
    // Blocks at the right and bottom edges are cut short, so the pixels are counted rather than
    // taken as factor x factor. The block must start inside the picture, or count would be 0 and
    // the division below would fail. The 32-bit sums hold blocks of up to 256 x 256 pixels.
    uint32_t sum[3] = {0, 0, 0};
    uint32_t alpha_sum = 0;
    uint32_t count = 0;
    for (int32_t y = y0; y < std::min(y0 + factor, picture.height); ++y) {
        for (int32_t x = x0; x < std::min(x0 + factor, picture.width); ++x) {
            const uint8_t* p = picture.pixel(x, y);
            for (int c = 0; c < 3; ++c) sum[c] += uint32_t{p[c]} * p[3];
            alpha_sum += p[3];
            ++count;
        }
    }
    Rgb colour;
    const uint32_t full = 255 * count;
    for (int c = 0; c < 3; ++c) {
        // The ground fills whatever share of the block the alpha leaves open. One pixel of value
        // 200 and alpha 128 over ground 236 gives 200 x 128 + 236 x 127 = 55572, which divided by
        // 255 and rounded to nearest is 218.
        const uint32_t blended =
            sum[c] + uint32_t{ground[static_cast<size_t>(c)]} * (full - alpha_sum);
        colour[static_cast<size_t>(c)] = static_cast<uint8_t>((blended + full / 2) / full);
    }
    return colour;
}

// Source alpha is ignored, which suits thumbnails already blended over the checkerboard.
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
        // Scaled so that x = 0 gives the top row and the last column gives the bottom row; the
        // second diagonal mirrors y.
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
    // The smallest whole step that fits both axes into the box, rounded up, and at least 1 so that
    // small pictures are never enlarged. A picture one pixel wider than twice the box needs step
    // 3. The same step on both axes keeps the proportions.
    const int32_t factor =
        std::max({int32_t{1}, (picture.width + kThumbnailWidth - 1) / kThumbnailWidth,
                  (picture.height + kThumbnailHeight - 1) / kThumbnailHeight});
    RgbaPicture thumbnail = filled_picture((picture.width + factor - 1) / factor,
                                           (picture.height + factor - 1) / factor, {0, 0, 0});
    for (int32_t y = 0; y < thumbnail.height; ++y) {
        for (int32_t x = 0; x < thumbnail.width; ++x) {
            set_pixel(thumbnail, x, y,
                      block_colour(picture, x * factor, y * factor, factor, checker_colour(x, y)));
        }
    }
    return thumbnail;
}

int32_t number_width(size_t number, int scale) {
    return text_width(std::to_string(number), scale);
}

void draw_number(RgbaPicture& picture, int32_t x, int32_t y, size_t number, int scale, Rgb colour) {
    draw_text(picture, x, y, std::to_string(number), scale, colour);
}

int32_t text_width(std::string_view text, int scale) {
    if (text.empty()) return 0;
    const auto characters = static_cast<int32_t>(text.size());
    // The last character has no gap after it: two characters at scale 2 take (2 x 4 - 1) x 2 = 14
    // pixels.
    return (characters * (kGlyphWidth + kGlyphGap) - kGlyphGap) * scale;
}

// Only the set bits of a glyph are painted, so the background shows through. Text running off the
// picture is clipped.
void draw_text(RgbaPicture& picture, int32_t x, int32_t y, std::string_view text, int scale,
               Rgb colour) {
    for (size_t d = 0; d < text.size(); ++d) {
        const std::array<uint8_t, 5> glyph = glyph_of(text[d]);
        const int32_t left = x + static_cast<int32_t>(d) * (kGlyphWidth + kGlyphGap) * scale;
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int column = 0; column < kGlyphWidth; ++column) {
                // Column 0 is the highest of the three bits: a row of 6 (binary 110) lights
                // columns 0 and 1.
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

RgbaPicture compose_contact_sheet(std::span<const std::optional<RgbaPicture>> thumbnails,
                                  std::string_view title) {
    const auto count = static_cast<int32_t>(thumbnails.size());
    // At least one column and one row, so an empty list still gives a sheet, with one blank cell.
    const int32_t columns = std::clamp(count, int32_t{1}, kSheetColumns);
    const int32_t rows = std::max(int32_t{1}, (count + columns - 1) / columns);
    const int32_t top = title.empty() ? 0 : kTitleHeight;
    RgbaPicture sheet = filled_picture(columns * kCellWidth + kCellMargin,
                                       top + rows * kCellHeight + kCellMargin, kSheetGround);
    if (!title.empty()) {
        // As many characters as the sheet is wide for.
        const int32_t room = sheet.width - 2 * kCellMargin + kGlyphGap * kLabelScale;
        // At scale 2, n characters take 8n - 2 pixels; room has the missing last gap added back,
        // so dividing by 8 gives the whole characters that fit.
        const auto fitting =
            static_cast<size_t>(std::max(0, room / ((kGlyphWidth + kGlyphGap) * kLabelScale)));
        draw_text(sheet, kCellMargin, kCellMargin, title.substr(0, fitting), kLabelScale,
                  kLabelColour);
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t cell_left = kCellMargin + (i % columns) * kCellWidth;
        const int32_t cell_top = top + kCellMargin + (i / columns) * kCellHeight;
        const std::optional<RgbaPicture>& thumbnail = thumbnails[static_cast<size_t>(i)];
        if (thumbnail && thumbnail->width > 0) {
            // Centred in the box; the box is the largest a thumbnail can be.
            place(sheet, *thumbnail, cell_left + (kThumbnailWidth - thumbnail->width) / 2,
                  cell_top + (kThumbnailHeight - thumbnail->height) / 2);
        } else {
            draw_missing(sheet, cell_left, cell_top);
        }
        // Labels are the positions in the list, counted from 0, and missing pictures keep theirs.
        const auto number = static_cast<size_t>(i);
        draw_number(sheet, cell_left + (kThumbnailWidth - number_width(number, kLabelScale)) / 2,
                    cell_top + kThumbnailHeight + 3, number, kLabelScale, kLabelColour);
    }
    return sheet;
}

void SheetFormats::add(std::span<const uint8_t> record) {
    if (record.empty()) return;
    // The screen format of the mode byte, without its compression type.
    const auto format = static_cast<uint8_t>(record[0] & ~OutputMode::kTypeBits);
    // Comparing with the record before is enough, as any difference in the list shows up between
    // two neighbours. Once set, mixed stays set, while mode moves on to the latest format.
    if (mode && *mode != format) mixed = true;
    mode = format;
}

std::string contact_sheet_title(const SheetFormats& formats, size_t pictures,
                                std::string_view path) {
    // Both separators count, so the name is cut after whichever comes last; a path without one is
    // used whole.
    const size_t slash = path.find_last_of("/\\");
    std::string title(slash == std::string_view::npos ? path : path.substr(slash + 1));
    const std::optional<uint8_t> mode = formats.mode;
    title += "  ";
    // Tested first because mode then holds only the last record's format, which would misdescribe
    // the rest.
    if (formats.mixed) {
        title += "mixed screen formats";
    } else if (const std::optional<OfferedMode> offered =
                   mode ? offered_mode(*mode) : std::nullopt) {
        title += offered->text;
    } else if (mode) {
        // A format with no offered mode is still shown by its number, in two hex digits.
        title += format_text("mode 0x%02X", *mode);
    } else {
        title += "no screen format";
    }
    title += "  ";
    title += counted(pictures, "picture", "pictures");
    return title;
}

std::string contact_sheet_title(const PdbFile& database, std::string_view path) {
    SheetFormats formats;
    // Empty records add no format but still count in the number of pictures.
    for (size_t i = 0; i < database.records.size(); ++i) formats.add(database.record_data(i));
    return contact_sheet_title(formats, database.records.size(), path);
}

}  // namespace morvick
