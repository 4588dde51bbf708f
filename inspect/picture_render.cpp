/*
 * Turns a decoded image record into an RGBA picture. The render step first refuses records without
 * a full set of pixels or of another depth, then settles once for the whole record whether the
 * value 0 is transparent. After that each pixel goes the same way: its stored value is unpacked by
 * depth, 0 becomes clear if transparency applies, and the rest passes through the colour function
 * of that depth. Nothing is kept between calls.
 */
#include "inspect/picture_render.h"

#include "image/codec/record_format.h"
#include "inspect/image_records.h"

namespace morvick {

namespace {

constexpr int kCubeSize = 216;
// The channel value of cube level n: 255 - 51 n, so level 0 is the brightest.
constexpr int kCubeStep = 51;
// Opaque pixels of an indexed8 picture with an alpha plane store 255 - index, 40 to 255;
// one without stores the index, 0 to 215.
constexpr uint32_t kLowestOpaqueComplement = 255 - (kCubeSize - 1);

uint8_t cube_channel(int level) {
    return static_cast<uint8_t>(255 - kCubeStep * level);
}

// The record's width counts units of unit_size bytes, not pixels; pixel columns are bounded by
// pixel_width_of instead.
size_t row_bytes(const DecompressedRecord& record) {
    return static_cast<size_t>(record.width) * static_cast<size_t>(record.unit_size);
}

// A record with pixels to show: decoded, with all its rows present.
bool has_picture(const DecompressedRecord& record) {
    // The sign tests come before row_bytes, whose cast would turn a negative width into a huge
    // size. The size test is what lets pixel_value index without bounds checks.
    return record.ok() && record.width > 0 && record.height > 0 && pixel_width_of(record) > 0 &&
           record.pixels.size() >= row_bytes(record) * static_cast<size_t>(record.height);
}

}  // namespace

Rgb grey4_colour(uint8_t value) {
    const auto level = static_cast<uint8_t>(255 - 17 * (value & 0x0F));
    return {level, level, level};
}

Rgb cube_colour(uint8_t index) {
    // Without this, index 216 would give red level 6, and 255 - 306 would wrap to 205.
    if (index >= kCubeSize) return {0, 0, 0};
    // The cube's first half holds the blue levels 0 to 2, its second half 3 to 5; in each
    // half green varies fastest, then blue, then red.
    const int half = index < 108 ? 0 : 1;
    // Index 130 is in half 1 with 22 within it: red 1, blue 0 + 3, green 4, hence the colour {204,
    // 51, 102}.
    const int within = index - 108 * half;
    const int red = within / 18;
    const int blue = within % 18 / 6 + 3 * half;
    const int green = within % 6;
    return {cube_channel(red), cube_channel(green), cube_channel(blue)};
}

Rgb rgb565_colour(uint16_t value) {
    const int red = value >> 11;
    const int green = (value >> 5) & 0x3F;
    const int blue = value & 0x1F;
    // Repeating the top bits makes full scale reach 255: red 31 gives 248 | 7.
    return {static_cast<uint8_t>(red << 3 | red >> 2),
            static_cast<uint8_t>(green << 2 | green >> 4),
            static_cast<uint8_t>(blue << 3 | blue >> 2)};
}

// The caller must keep x and y inside a record that passed has_picture.
uint32_t pixel_value(const DecompressedRecord& record, int32_t x, int32_t y) {
    const uint8_t* row = record.pixels.data() + static_cast<size_t>(y) * row_bytes(record);
    const auto column = static_cast<size_t>(x);
    switch (record.output_mode.depth) {
        case kGrey4: {
            const uint8_t byte = row[column / 2];
            // The left pixel of a pair is in the high half: 0x3A holds 3, then 10.
            return column % 2 == 0 ? byte >> 4 : byte & 0x0F;
        }
        case kRgb565:
            return uint32_t{row[2 * column]} << 8 | row[2 * column + 1];
        default:
            return row[column];
    }
}

bool renderable_depth(const DecompressedRecord& record) {
    const int depth = record.output_mode.depth;
    return depth == kGrey4 || depth == kIndexed8 || depth == kRgb565;
}

bool record_looks_transparent(const DecompressedRecord& record) {
    if (!has_picture(record)) return false;
    const int32_t width = pixel_width_of(record);
    const int32_t height = record.height;
    if (record.output_mode.depth == kIndexed8) {
        bool complements = false;  // a byte only a picture with alpha stores
        bool indices = false;      // a byte only a picture without alpha stores
        for (uint8_t byte : record.pixels) {
            if (byte >= kCubeSize) complements = true;
            if (byte > 0 && byte < kLowestOpaqueComplement) indices = true;
        }
        // One such byte outweighs any complements found. Bytes 40 to 215 occur in both kinds and
        // decide nothing, leaving it to the corners.
        if (indices) return false;
        if (complements) return true;
    }
    return pixel_value(record, 0, 0) == 0 && pixel_value(record, width - 1, 0) == 0 &&
           pixel_value(record, 0, height - 1) == 0 &&
           pixel_value(record, width - 1, height - 1) == 0;
}

RgbaPicture render_record(const DecompressedRecord& record, AlphaChoice alpha) {
    RgbaPicture picture;
    // The picture returned here is 0 by 0, which encode_png answers with an empty stream.
    if (!has_picture(record) || !renderable_depth(record)) return picture;
    picture.width = pixel_width_of(record);
    picture.height = record.height;
    const bool transparent = alpha == AlphaChoice::on ||
                             (alpha == AlphaChoice::automatic && record_looks_transparent(record));
    const int depth = record.output_mode.depth;
    picture.rgba.resize(4 * static_cast<size_t>(picture.width) * picture.height);
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            const uint32_t value = pixel_value(record, x, y);
            uint8_t* out = picture.pixel(x, y);
            if (transparent && value == 0) {
                out[0] = out[1] = out[2] = out[3] = 0;
                // Set only when a clear pixel is met, so a picture without any is written as plain
                // RGB even with AlphaChoice::on.
                picture.transparent = true;
                continue;
            }
            Rgb colour;
            if (depth == kGrey4) {
                colour = grey4_colour(static_cast<uint8_t>(value));
            } else if (depth == kRgb565) {
                colour = rgb565_colour(static_cast<uint16_t>(value));
            } else {
                // With alpha, byte 255 is index 0, white, and 40 is index 215, black; 1 to 39 land
                // past the cube and are drawn black.
                colour = cube_colour(static_cast<uint8_t>(transparent ? 255 - value : value));
            }
            out[0] = colour[0];
            out[1] = colour[1];
            out[2] = colour[2];
            out[3] = 255;
        }
    }
    return picture;
}

}  // namespace morvick
