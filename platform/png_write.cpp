/*
 * Encodes rows of pixels held in memory as a PNG stream with libpng. write_png_stream checks the
 * layout against the rows and reserves the output, then write_rows sets up libpng, has describe
 * fill in the header data and writes the picture, while append_bytes collects the encoded bytes in
 * the vector. A libpng error goes through fail_by_jump back to the setjmp in write_rows, which
 * frees libpng's structures, and the caller gets an empty vector.
 */
#include "platform/png_write.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <new>

namespace morvick {

namespace {

struct MemorySink {
    std::vector<uint8_t>* out;
    bool out_of_memory;
};

void append_bytes(png_structp png, png_bytep data, size_t length) {
    auto* sink = static_cast<MemorySink*>(png_get_io_ptr(png));
    try {
        sink->out->insert(sink->out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        sink->out_of_memory = true;
    }
    // Raised outside the handler: libpng leaves this frame by a long jump.
    if (sink->out_of_memory) png_error(png, "out of memory");
}

// Given no flush function, libpng would use its own, which takes the io pointer for a FILE rather
// than a MemorySink.
void flush_nothing(png_structp) {}

// A refused picture is told by the empty result, not on the terminal.
void fail_by_jump(png_structp png, png_const_charp) {
    // libpng requires that its error function never return; the 1 makes setjmp come back nonzero.
    png_longjmp(png, 1);
}
void ignore_warning(png_structp, png_const_charp) {}

void describe(png_structp png, png_infop info, const PngLayout& layout) {
    png_set_compression_level(png, layout.compression_level);
    if (!layout.filters) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width),
                 static_cast<png_uint_32>(layout.height), layout.bit_depth,
                 static_cast<int>(layout.colour),
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (!layout.palette.empty()) {
        png_color entries[PNG_MAX_PALETTE_LENGTH];
        // Only whole triples count: 10 bytes give 3 entries and the last byte is ignored. The cap
        // keeps the loop inside entries.
        const int count =
            static_cast<int>(std::min<size_t>(layout.palette.size() / 3, PNG_MAX_PALETTE_LENGTH));
        for (int i = 0; i < count; ++i) {
            entries[i].red = layout.palette[3 * i];
            entries[i].green = layout.palette[3 * i + 1];
            entries[i].blue = layout.palette[3 * i + 2];
        }
        png_set_PLTE(png, info, entries, count);
        if (!layout.palette_alpha.empty()) {
            png_set_tRNS(png, info, layout.palette_alpha.data(),
                         static_cast<int>(layout.palette_alpha.size()), nullptr);
        }
    } else if (layout.transparent_colour != nullptr) {
        // libpng reads gray for a grey picture and the three channels for a truecolour one, so
        // both are filled in.
        png_color_16 colour{};
        colour.red = layout.transparent_colour->red;
        colour.green = layout.transparent_colour->green;
        colour.blue = layout.transparent_colour->blue;
        colour.gray = layout.transparent_colour->red;
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
}

// libpng reports errors by a long jump back here, so this function holds no object with a
// destructor: the rows and the sink belong to the caller.
bool write_rows(MemorySink* sink, const PngLayout* layout, png_bytep* rows) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail_by_jump, ignore_warning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Errors from here on land in this branch. png and info are set before it and not changed
    // while a jump can still come, so both are valid here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, sink, append_bytes, flush_nothing);
    describe(png, info, *layout);
    png_write_info(png, info);
    // This has to follow png_write_info, since libpng checks the filler against the colour type of
    // the header it has written.
    if (layout->drop_fourth_byte) png_set_filler(png, 0, PNG_FILLER_AFTER);
    if (layout->bit_depth < 8) png_set_packing(png);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::vector<uint8_t> write_png_stream(const PngLayout& layout, std::span<uint8_t* const> rows) {
    std::vector<uint8_t> stream;
    // A negative size would turn into a huge unsigned one in describe, and libpng reads height row
    // pointers whatever the span holds.
    if (layout.width <= 0 || layout.height <= 0 ||
        rows.size() != static_cast<size_t>(layout.height)) {
        return stream;
    }
    try {
        stream.reserve(layout.expected_size);
    } catch (const std::bad_alloc&) {
        return stream;
    }
    MemorySink sink{&stream, false};
    // libpng takes the rows through non-const pointers to pointers but changes neither.
    if (!write_rows(&sink, &layout, const_cast<png_bytep*>(rows.data()))) stream.clear();
    return stream;
}

}  // namespace morvick
