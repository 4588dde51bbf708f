#include "inspect/png_output.h"

#include "platform/file_access.h"
#include "platform/png_write.h"

namespace morvick {

namespace {

constexpr int kPreviewCompressionLevel = 3;

}  // namespace

std::vector<uint8_t> encode_png(const RgbaPicture& picture) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() < 4 * static_cast<size_t>(picture.width) * picture.height) {
        return {};
    }
    std::vector<uint8_t*> rows(static_cast<size_t>(picture.height));
    for (int32_t y = 0; y < picture.height; ++y) {
        rows[static_cast<size_t>(y)] = const_cast<uint8_t*>(picture.pixel(0, y));
    }
    PngLayout layout;
    layout.width = picture.width;
    layout.height = picture.height;
    layout.colour = picture.transparent ? PngColourType::rgb_alpha : PngColourType::rgb;
    // Previews are for looking at: this level takes half the time of the default for files
    // about a third larger.
    layout.compression_level = kPreviewCompressionLevel;
    // Four bytes a pixel in memory; the alpha byte is dropped for an opaque picture.
    layout.drop_fourth_byte = !picture.transparent;
    return write_png_stream(layout, rows);
}

bool write_png_file(const std::string& path, const RgbaPicture& picture, FileProblem* problem) {
    const std::vector<uint8_t> stream = encode_png(picture);
    if (stream.empty()) return false;
    std::optional<OutputFile> file = create_for_write(path, problem);
    if (!file) return false;
    write_bytes(*file, stream);
    return close_file(*file, problem);
}

}  // namespace morvick
