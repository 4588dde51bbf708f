#pragma once

// A contact sheet: every picture of a database shrunk into a cell of a grid, with its
// record number drawn under it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "inspect/pdb_reader.h"
#include "inspect/picture_render.h"

namespace morvick {

// The box a thumbnail fits into; pictures are shrunk by a whole factor until they fit.
inline constexpr int32_t kThumbnailWidth = 80;
inline constexpr int32_t kThumbnailHeight = 60;
inline constexpr int32_t kSheetColumns = 20;

// The picture shrunk by the smallest whole factor that fits it into the thumbnail box, each
// pixel the average of its block, laid over a grey checkerboard where it is transparent.
// The result is opaque.
RgbaPicture make_thumbnail(const RgbaPicture& picture);

// The sheet of the thumbnails in record order, kSheetColumns to a row; a record without a
// thumbnail (it did not decode) gets a crossed-out cell. Each cell has its record number
// under it. A title, when given, is a line above the cells, cut where the sheet ends.
RgbaPicture compose_contact_sheet(std::span<const std::optional<RgbaPicture>> thumbnails,
                                  std::string_view title = {});

// The title of an image database's sheet: its file name, its screen format (from the mode
// byte of its records) and its picture count, "qrv_res.pdb  160x160 , 8bpp(color)  537
// pictures".
std::string contact_sheet_title(const PdbFile& database, std::string_view path);

// The screen formats that the mode bytes of a database's records name, gathered a record at a
// time, and the title they give a sheet of that many pictures.
struct SheetFormats {
    std::optional<uint8_t> mode;
    bool mixed = false;
    void add(std::span<const uint8_t> record);
};
std::string contact_sheet_title(const SheetFormats& formats, size_t pictures,
                                std::string_view path);

// Draws the text in the 3 x 5 font (letters as capitals; a character it has no glyph for as
// "?"), like draw_number, and its width.
void draw_text(RgbaPicture& picture, int32_t x, int32_t y, std::string_view text, int scale,
               Rgb colour);
int32_t text_width(std::string_view text, int scale);

// Draws the decimal number with its top left corner at (x, y) in a 3 x 5 digit font at the
// given scale, in the colour; pixels outside the picture are left out.
void draw_number(RgbaPicture& picture, int32_t x, int32_t y, size_t number, int scale, Rgb colour);
// Width in pixels of the number as draw_number draws it.
int32_t number_width(size_t number, int scale);

}  // namespace morvick
