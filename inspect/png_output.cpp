#include "inspect/png_output.h"

#include <png.h>

#include <csetjmp>
#include <new>

#include "platform/file_access.h"

namespace morvick {

namespace {

constexpr int kPreviewCompressionLevel = 3;

struct PngSink {
    std::vector<uint8_t>* out;
    bool out_of_memory;
};

void append_bytes(png_structp png, png_bytep data, size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    try {
        sink->out->insert(sink->out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        sink->out_of_memory = true;
    }
    // Raised outside the handler: libpng leaves this frame by a long jump.
    if (sink->out_of_memory) png_error(png, "out of memory");
}

void flush_nothing(png_structp) {}

void fail_by_jump(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void ignore_warning(png_structp, png_const_charp) {}

// libpng reports errors by a long jump back here, so this function holds no object with a
// destructor: the rows and the sink belong to the caller.
bool write_rows(PngSink* sink, const RgbaPicture* picture, png_bytep* rows, bool alpha) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail_by_jump, ignore_warning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, sink, append_bytes, flush_nothing);
    // Previews are for looking at: this level takes half the time of the default for files
    // about a third larger.
    png_set_compression_level(png, kPreviewCompressionLevel);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture->width),
                 static_cast<png_uint_32>(picture->height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    // Four bytes a pixel in memory; the alpha byte is dropped for an opaque picture.
    if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::vector<uint8_t> encode_png(const RgbaPicture& picture) {
    std::vector<uint8_t> stream;
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() < 4 * static_cast<size_t>(picture.width) * picture.height) {
        return stream;
    }
    std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
    for (int32_t y = 0; y < picture.height; ++y) {
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(picture.pixel(0, y));
    }
    PngSink sink{&stream, false};
    if (!write_rows(&sink, &picture, rows.data(), picture.transparent)) stream.clear();
    return stream;
}

bool write_png_file(const std::string& path, const RgbaPicture& picture) {
    const std::vector<uint8_t> stream = encode_png(picture);
    if (stream.empty()) return false;
    std::optional<OutputFile> file = create_for_write(path);
    if (!file) return false;
    write_bytes(*file, stream);
    return close_file(*file);
}

}  // namespace morvick
