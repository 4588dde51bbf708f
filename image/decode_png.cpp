#include "image/decode_png.h"

#include <algorithm>
#include <cstring>

namespace morvick {

namespace {

ColourKind kind_of_colour_type(int colour_type) {
    switch (colour_type) {
        case PNG_COLOR_TYPE_PALETTE:
            return ColourKind::paletted;
        case PNG_COLOR_TYPE_RGB_ALPHA:
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return ColourKind::rgb_alpha;
        default:
            return ColourKind::rgb;
    }
}

// Asks the library to bring a picture that is not 8-bit truecolour, palette or truecolour with
// alpha to the 8-bit form of the nearest of those. Returns whether any transformation was set.
bool request_conversions(png_structp png, int colour_type, int bit_depth) {
    bool converted = false;
    if (bit_depth == 16) {
        png_set_strip_16(png);
        converted = true;
    }
    if (colour_type == PNG_COLOR_TYPE_PALETTE && bit_depth < 8) {
        png_set_packing(png);  // one index byte per pixel
        converted = true;
    }
    if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        // Grey levels only, without turning a tRNS colour into alpha: transparency chunks are
        // not used for any kind of picture.
        if (bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
        converted = true;
    }
    return converted;
}

// Palette indices expanded front to back into RGB triples. The triples may overwrite the
// indices they come from, as long as each index lies at or after its triple.
void expand_indices(const uint8_t* indices, size_t count, const uint8_t* palette, uint8_t* out) {
    for (size_t n = 0; n < count; ++n) {
        const uint8_t* entry = palette + 3 * size_t{indices[n]};
        out[3 * n] = entry[0];
        out[3 * n + 1] = entry[1];
        out[3 * n + 2] = entry[2];
    }
}

// Four-byte pixels split front to back into RGB triples and alpha bytes; the triples may
// overwrite the pixels they come from.
void split_alpha(const uint8_t* quads, size_t count, uint8_t* out, uint8_t* alpha) {
    for (size_t n = 0; n < count; ++n) {
        out[3 * n] = quads[4 * n];
        out[3 * n + 1] = quads[4 * n + 1];
        out[3 * n + 2] = quads[4 * n + 2];
        alpha[n] = quads[4 * n + 3];
    }
}

// An interlaced picture arrives complete only after the last pass: its rows are read into the
// pixel buffer (palette indices at its end), then expanded or split in place, front to back.
// Each index lies further on than the triple written for it while the indices fill at most a
// third of the buffer, which 800 x 600 allows.
void read_whole_picture(png_structp png, DecodedImage* image, size_t row_bytes) {
    const size_t count = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
    const size_t total = row_bytes * static_cast<size_t>(image->height);
    const size_t first = image->kind == ColourKind::paletted ? kPixelBufferSize - total : 0;
    for (int32_t r = 0; r < image->height; ++r)
        image->rows[r] = image->pixels + first + static_cast<size_t>(r) * row_bytes;
    png_read_image(png, image->rows);
    if (image->kind == ColourKind::paletted) {
        expand_indices(image->pixels + first, count, image->palette, image->pixels);
    } else if (image->kind == ColourKind::rgb_alpha) {
        split_alpha(image->pixels, count, image->pixels, image->alpha);
    }
}

// Other pictures are read row by row: truecolour rows straight to their place, palette and
// alpha rows through a row at the end of the pixel buffer, which the RGB rows (three bytes a
// pixel, 1,440,000 bytes at most) never reach. The same bytes as reading the whole picture
// first, while the row in work stays in the cache.
void read_picture_rows(png_structp png, DecodedImage* image, size_t row_bytes) {
    const size_t width = static_cast<size_t>(image->width);
    uint8_t* scratch = image->pixels + kPixelBufferSize - row_bytes;
    for (int32_t r = 0; r < image->height; ++r) {
        uint8_t* rgb = image->pixels + 3 * width * static_cast<size_t>(r);
        if (image->kind == ColourKind::rgb) {
            png_read_row(png, rgb, nullptr);
            continue;
        }
        png_read_row(png, scratch, nullptr);
        if (image->kind == ColourKind::paletted) {
            expand_indices(scratch, width, image->palette, rgb);
        } else {
            split_alpha(scratch, width, rgb, image->alpha + width * static_cast<size_t>(r));
        }
    }
}

void clear_stand_in(DecodedImage& image) {
    image.width = kStandInWidth;
    image.height = kStandInHeight;
    const size_t count = size_t{kStandInWidth} * kStandInHeight;
    std::memset(image.pixels, 0, 3 * count);
    std::memset(image.alpha, 0, count);
}

// Reads the header and, unless the picture is too large, the rows. Called under the error
// handler of run_decoder: a library error leaves this function by a long jump, so it keeps
// no object with a destructor, and what the caller needs after a jump is stored in the image.
DecodeStatus read_picture(png_structp png, png_infop info, DecodedImage* image) {
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bit_depth = 0;
    int colour_type = 0;
    png_get_IHDR(png, info, &width, &height, &bit_depth, &colour_type, nullptr, nullptr, nullptr);
    image->kind = kind_of_colour_type(colour_type);
    if (colour_type == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count) != 0) {
            count = std::min(count, 256);
            for (int i = 0; i < count; ++i) {
                image->palette[3 * i] = entries[i].red;
                image->palette[3 * i + 1] = entries[i].green;
                image->palette[3 * i + 2] = entries[i].blue;
            }
        }
    }
    if (width > static_cast<png_uint_32>(kMaxPictureWidth) ||
        height > static_cast<png_uint_32>(kMaxPictureHeight))
        return DecodeStatus::oversized;
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);

    if (request_conversions(png, colour_type, bit_depth)) {
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
    }
    // One index byte, three or four samples of 8 bits per pixel, whatever the stored format:
    // 800 x 600 pixels fill the pixel buffer at most.
    const size_t row_bytes = png_get_rowbytes(png, info);
    const size_t pixel_bytes = image->kind == ColourKind::paletted    ? 1
                               : image->kind == ColourKind::rgb_alpha ? 4
                                                                      : 3;
    if (row_bytes != pixel_bytes * width) png_error(png, "unexpected row size");
    if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
        read_picture_rows(png, image, row_bytes);
    } else {
        read_whole_picture(png, image, row_bytes);
    }
    return DecodeStatus::decoded;
}

// The conversion reports a damaged picture itself, by its piece number; the library's own
// text would only repeat it, out of order when pictures are decoded on several threads.
// Warnings keep the library's default handling.
void quiet_error(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }

// Creates the decoder, catches its errors and releases it on every path. A long jump lands
// here, so this function keeps no object with a destructor and changes no local after
// setting the jump point.
DecodeStatus run_decoder(DecodedImage* image) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, nullptr);
    if (png == nullptr) return DecodeStatus::damaged;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return DecodeStatus::damaged;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return DecodeStatus::damaged;
    }
    png_set_read_fn(png, image, read_piece_bytes);
    const DecodeStatus status = read_picture(png, info, image);
    png_destroy_read_struct(&png, &info, nullptr);
    return status;
}

}  // namespace

DecodedImage PictureBuffers::image_for(const uint8_t* stream, size_t stream_size) {
    DecodedImage image;
    image.data = stream;
    image.data_size = stream_size;
    image.stream_limit = std::max(stream_size, kPieceBufferSize);
    image.pixels = pixels.data();
    image.alpha = alpha.data();
    image.rows = rows.data();
    image.palette = palette.data();
    return image;
}

void read_piece_bytes(png_structp decoder, png_bytep destination, size_t count) {
    auto* image = static_cast<DecodedImage*>(png_get_io_ptr(decoder));
    if (image->read_pos > image->stream_limit || count > image->stream_limit - image->read_pos)
        png_error(decoder, "read past the end of the piece");
    const size_t start = image->read_pos;
    const size_t stored = start < image->data_size ? std::min(count, image->data_size - start) : 0;
    if (stored > 0) std::memcpy(destination, image->data + start, stored);
    if (stored < count) std::memset(destination + stored, 0, count - stored);
    image->read_pos = start + count;
}

DecodeStatus decode_png(DecodedImage& image) {
    image.read_pos = 0;
    image.kind = ColourKind::rgb;
    std::memset(image.palette, 0, kPaletteBufferSize);
    const DecodeStatus status = run_decoder(&image);
    if (status != DecodeStatus::decoded) {
        clear_stand_in(image);
        return status;
    }
    // Palette pictures leave the decoder expanded.
    if (image.kind == ColourKind::paletted) image.kind = ColourKind::rgb;
    return status;
}

}  // namespace morvick
