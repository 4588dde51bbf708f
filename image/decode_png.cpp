#include "image/decode_png.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>

#include "image/deinterlace_rows.h"
#include "image/inflate_whole.h"
#include "platform/zeroed_pages.h"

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

// The palette's entries as four-byte words, colour bytes in memory order and a zero, so that a
// pixel is expanded with one load and one store.
struct PaletteWords {
    uint32_t entry[256];
};

void palette_words(const uint8_t* palette, PaletteWords& words) {
    for (size_t i = 0; i < 256; ++i) {
        const uint8_t bytes[4] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], 0};
        std::memcpy(&words.entry[i], bytes, 4);
    }
}

// Palette indices expanded front to back into RGB triples. Each triple but the last is stored
// as four bytes, the fourth overwritten by the next triple, so nothing is written past the
// last triple. The triples may overwrite the indices they come from, as long as each index
// lies after the four bytes stored for the triples before it.
void expand_indices(const uint8_t* indices, size_t count, const PaletteWords& words, uint8_t* out) {
    if (count == 0) return;
    for (size_t n = 0; n + 1 < count; ++n) std::memcpy(out + 3 * n, &words.entry[indices[n]], 4);
    const size_t last = count - 1;
    std::memcpy(out + 3 * last, &words.entry[indices[last]], 3);
}

// Four-byte pixels split front to back into RGB triples and alpha bytes; the triples may
// overwrite the pixels they come from. Two pixels at a time where the bytes' order in a word
// is known: one eight-byte load, and the six colour bytes as one eight-byte store whose last
// two bytes the next store overwrites; the last pixels byte by byte.
void split_alpha(const uint8_t* quads, size_t count, uint8_t* out, uint8_t* alpha) {
    size_t n = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; n + 3 <= count; n += 2) {
            uint64_t pair;
            std::memcpy(&pair, quads + 4 * n, 8);
            alpha[n] = static_cast<uint8_t>(pair >> 24);
            alpha[n + 1] = static_cast<uint8_t>(pair >> 56);
            const uint64_t colours = (pair & 0xFFFFFF) | ((pair >> 8) & 0xFFFFFF000000);
            std::memcpy(out + 3 * n, &colours, 8);
        }
    }
    for (; n < count; ++n) {
        out[3 * n] = quads[4 * n];
        out[3 * n + 1] = quads[4 * n + 1];
        out[3 * n + 2] = quads[4 * n + 2];
        alpha[n] = quads[4 * n + 3];
    }
}

// An interlaced picture arrives complete only after the last pass: its rows are read into the
// pixel buffer (palette indices at its end), then expanded or split in place, front to back.
// Each index lies further on than the triple written for it while the indices fill at most a
// third of the buffer, which 800 x 600 allows. Here: where the rows start.
size_t whole_picture_start(const DecodedImage* image, size_t row_bytes) {
    const size_t total = row_bytes * static_cast<size_t>(image->height);
    return image->kind == ColourKind::paletted ? kPixelBufferSize - total : 0;
}

// The whole picture's rows, from first on in the pixel buffer, expanded or split in place.
void finish_whole_picture(DecodedImage* image, size_t first) {
    const size_t count = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
    if (image->kind == ColourKind::paletted) {
        PaletteWords words;
        palette_words(image->palette, words);
        expand_indices(image->pixels + first, count, words, image->pixels);
    } else if (image->kind == ColourKind::rgb_alpha) {
        split_alpha(image->pixels, count, image->pixels, image->alpha);
    }
}

void read_whole_picture(png_structp png, DecodedImage* image, size_t row_bytes) {
    const size_t first = whole_picture_start(image, row_bytes);
    for (int32_t r = 0; r < image->height; ++r)
        image->rows[r] = image->pixels + first + static_cast<size_t>(r) * row_bytes;
    png_read_image(png, image->rows);
    finish_whole_picture(image, first);
}

// Where the rows of a picture come from, one at a time: next(into) gives the next row, read
// into `into` or found where it already lies.
struct LibraryRows {
    png_structp png;
    const uint8_t* next(uint8_t* into) {
        png_read_row(png, into, nullptr);
        return into;
    }
};

// The rows of a picture inflated whole, each unfiltered in place as it is reached (or with the
// row after it).
struct WholeRows {
    const FilteredRows& rows;
    size_t next_row = 0;
    size_t undone = 0;
    const uint8_t* next(uint8_t* /*into*/) {
        if (next_row == undone) undone += unfilter_next(rows, undone);
        return row_at(rows, next_row++);
    }
};

// Other pictures are read row by row: truecolour rows straight to their place, palette and
// alpha rows through a row at the end of the pixel buffer, which the RGB rows (three bytes a
// pixel, 1,440,000 bytes at most) never reach. The same bytes as reading the whole picture
// first, while the row in work stays in the cache.
template <typename Rows>
void read_picture_rows(Rows& source, DecodedImage* image, size_t row_bytes) {
    const size_t width = static_cast<size_t>(image->width);
    uint8_t* scratch = image->pixels + kPixelBufferSize - row_bytes;
    PaletteWords words;
    if (image->kind == ColourKind::paletted) palette_words(image->palette, words);
    for (int32_t r = 0; r < image->height; ++r) {
        uint8_t* rgb = image->pixels + 3 * width * static_cast<size_t>(r);
        if (image->kind == ColourKind::rgb) {
            const uint8_t* row = source.next(rgb);
            if (row != rgb) std::memcpy(rgb, row, 3 * width);
            continue;
        }
        const uint8_t* row = source.next(scratch);
        if (image->kind == ColourKind::paletted) {
            expand_indices(row, width, words, rgb);
        } else {
            split_alpha(row, width, rgb, image->alpha + width * static_cast<size_t>(r));
        }
    }
}

// Rows read one at a time and shrunk as they come: each row goes through a row at the end of
// the pixel buffer (and one at the end of the alpha plane), which the shrunk planes at their
// starts never reach, so only a few rows' bytes are in work at any time.
template <typename Rows>
void shrink_picture_rows(Rows& source, DecodedImage* image, size_t row_bytes) {
    const size_t width = static_cast<size_t>(image->width);
    uint8_t* scratch = image->pixels + kPixelBufferSize - row_bytes;
    uint8_t* rgb = image->kind == ColourKind::rgb ? scratch : scratch - 3 * width;
    uint8_t* alpha_row = image->alpha + kAlphaPlaneSize - width;
    RowResampler colour = start_row_resampler(image->pixels, image->row_sums, 3, image->width,
                                              image->height, image->shrink_scale);
    PaletteWords words;
    if (image->kind == ColourKind::paletted) palette_words(image->palette, words);
    RowResampler alpha;
    if (image->kind == ColourKind::rgb_alpha) {
        alpha = start_row_resampler(image->alpha, image->row_sums + kColourRowSums, 1, image->width,
                                    image->height, image->shrink_scale);
    }
    for (int32_t r = 0; r < image->height; ++r) {
        const uint8_t* row = source.next(scratch);
        if (image->kind == ColourKind::paletted) {
            expand_indices(row, width, words, rgb);
            row = rgb;
        } else if (image->kind == ColourKind::rgb_alpha) {
            split_alpha(row, width, rgb, alpha_row);
            add_source_row(alpha, alpha_row);
            row = rgb;
        }
        add_source_row(colour, row);
    }
    image->shrunk_size = finish_rows(colour);
    if (image->kind == ColourKind::rgb_alpha) finish_rows(alpha);
    image->shrunk = true;
}

template <typename Rows>
void read_rows(Rows& source, DecodedImage* image, size_t row_bytes) {
    if (image->shrink_rows) {
        shrink_picture_rows(source, image, row_bytes);
    } else {
        read_picture_rows(source, image, row_bytes);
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
        LibraryRows source{png};
        read_rows(source, image, row_bytes);
    } else {
        read_whole_picture(png, image, row_bytes);
    }
    return DecodeStatus::decoded;
}

// The conversion reports a damaged picture itself, by its piece number; the library's own
// text would only repeat it, out of order when pictures are decoded on several threads.
void quiet_error(png_structp png, png_const_charp /*message*/) {
    png_longjmp(png, 1);
}
// A warning (a duplicate or odd ancillary chunk, a chunk claiming too much) leaves the picture
// as sound as the decoder could make it; what the user hears of a picture is its outcome, so
// the warning is dropped rather than printed to whatever the standard error is.
void quiet_warning(png_structp /*png*/, png_const_charp /*message*/) {}

// What the decoder of one picture holds, against kDecoderAllowance.
struct DecoderMemory {
    BlockCache* blocks = nullptr;  // where the blocks come from and go back to
    size_t in_use = 0;
    size_t peak = 0;
    bool exhausted = false;  // the system refused a request within the allowance
};

// Each block the decoder gets starts with a header that keeps its size, so that freeing it
// gives its bytes back to the allowance.
struct alignas(std::max_align_t) BlockHeader {
    size_t size;
};

png_voidp allocate_for_decoder(png_structp png, png_alloc_size_t size) {
    auto* memory = static_cast<DecoderMemory*>(png_get_mem_ptr(png));
    if (size > kDecoderAllowance - memory->in_use) return nullptr;
    auto* header = static_cast<BlockHeader*>(memory->blocks->take(sizeof(BlockHeader) + size));
    if (header == nullptr) {
        memory->exhausted = true;
        return nullptr;
    }
    header->size = size;
    memory->in_use += size;
    memory->peak = std::max(memory->peak, memory->in_use);
    return header + 1;
}

void free_for_decoder(png_structp png, png_voidp block) {
    if (block == nullptr) return;
    auto* memory = static_cast<DecoderMemory*>(png_get_mem_ptr(png));
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    memory->in_use -= header->size;
    memory->blocks->give(header);
}

// Ancillary chunks that libpng reads whole into memory, however long they claim to be, and
// whose content the conversion never uses: they are skipped unread, as unknown chunks are.
// Each name takes five bytes, its four letters and a zero.
constexpr png_byte kSkippedChunks[] = "iCCP\0pCAL\0sCAL\0sPLT\0tEXt\0zTXt\0iTXt\0eXIf";
constexpr int kSkippedChunkCount = static_cast<int>(sizeof kSkippedChunks / 5);

// Creates the decoder, catches its errors and releases it on every path. A long jump lands
// here, so this function keeps no object with a destructor and changes no local after
// setting the jump point; the decoder's memory is counted in the caller's frame.
DecodeStatus run_decoder(DecodedImage* image, DecoderMemory* memory) {
    png_structp png =
        png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning, memory,
                                 allocate_for_decoder, free_for_decoder);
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
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
    png_set_read_fn(png, image, read_piece_bytes);
    const DecodeStatus status = read_picture(png, info, image);
    png_destroy_read_struct(&png, &info, nullptr);
    return status;
}

// Copies up to count bytes of the stream from offset on to destination and returns how many:
// zeros past the stream's end, bytes of the window, or, when the offset lies outside the
// window, the bytes of a window loaded afresh from there; 0 when the source has none.
size_t serve_bytes(DecodedImage& image, size_t offset, size_t count, uint8_t* destination) {
    if (offset >= image.stream_size) {
        std::memset(destination, 0, count);
        return count;
    }
    const bool in_window =
        offset >= image.window_start && offset - image.window_start < image.data_size;
    if (!in_window) {
        if (image.source.load == nullptr) return 0;
        image.window_start = offset;
        image.data_size = image.source.load(image.source.context, offset);
        if (image.data_size == 0) return 0;
    }
    const size_t at = offset - image.window_start;
    const size_t n = std::min({count, image.data_size - at, image.stream_size - offset});
    std::memcpy(destination, image.data + at, n);
    return n;
}

// A sound picture decoded whole without the library, when it is one (see inflate_whole). A
// picture whose buffers cannot be had is left to the library as well.
bool decode_sound_picture(DecodedImage& image) {
    FilteredRows rows;
    bool interlaced = false;
    try {
        if (!inflate_whole(image, rows, interlaced)) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    image.decoder_peak = 0;
    image.decoded_whole = true;
    if (interlaced) {
        // As the library's interlaced pictures: the whole picture, then expanded or split.
        const size_t first = whole_picture_start(&image, rows.row_bytes);
        deinterlace_rows(rows.data, static_cast<size_t>(image.width),
                         static_cast<size_t>(image.height), rows.pixel_bytes, image.pixels + first,
                         rows.row_bytes);
        finish_whole_picture(&image, first);
    } else {
        WholeRows source{rows};
        read_rows(source, &image, rows.row_bytes);
    }
    if (image.kind == ColourKind::paletted) image.kind = ColourKind::rgb;
    return true;
}

}  // namespace

ZeroedBytes::ZeroedBytes(size_t size)
    : bytes_(static_cast<uint8_t*>(map_zeroed_pages(size))), size_(size) {
    if (bytes_ == nullptr) throw std::bad_alloc();
}

ZeroedBytes::~ZeroedBytes() {
    unmap_zeroed_pages(bytes_, size_);
}

DecodedImage PictureBuffers::image_for(const uint8_t* stream, size_t stream_size) {
    return image_for(stream, stream_size, stream_size, StreamSource{});
}

DecodedImage PictureBuffers::image_for(const uint8_t* window, size_t window_size,
                                       size_t stream_size, StreamSource source) {
    DecodedImage image;
    image.data = window;
    image.data_size = std::min(window_size, stream_size);
    image.stream_size = stream_size;
    image.stream_limit = std::max(stream_size, kPieceBufferSize);
    image.source = source;
    image.pixels = pixels.data();
    image.alpha = alpha.data();
    image.rows = rows.data();
    image.palette = palette.data();
    image.row_sums = row_sums.data();
    image.decoder_blocks = &decoder_blocks;
    image.whole = &whole;
    return image;
}

bool read_stream(DecodedImage& image, size_t offset, size_t count, uint8_t* destination) {
    if (offset > image.stream_size || count > image.stream_size - offset) return false;
    for (size_t done = 0; done < count;) {
        const size_t n = serve_bytes(image, offset + done, count - done, destination + done);
        if (n == 0) return false;
        done += n;
    }
    return true;
}

void read_piece_bytes(png_structp decoder, png_bytep destination, size_t count) {
    auto* image = static_cast<DecodedImage*>(png_get_io_ptr(decoder));
    if (image->read_pos > image->stream_limit || count > image->stream_limit - image->read_pos)
        png_error(decoder, "read past the end of the piece");
    for (size_t done = 0; done < count;) {
        const size_t n =
            serve_bytes(*image, image->read_pos + done, count - done, destination + done);
        if (n == 0) png_error(decoder, "piece could not be read");
        done += n;
    }
    image->read_pos += count;
}

void set_stand_in(DecodedImage& image) {
    image.kind = ColourKind::rgb;
    image.decoded_whole = false;
    image.shrunk = false;
    image.decoder_peak = 0;
    clear_stand_in(image);
}

DecodeStatus decode_png(DecodedImage& image) {
    image.read_pos = 0;
    image.kind = ColourKind::rgb;
    image.shrunk = false;
    image.decoded_whole = false;
    std::memset(image.palette, 0, kPaletteBufferSize);
    if (decode_sound_picture(image)) return DecodeStatus::decoded;
    DecoderMemory memory;
    memory.blocks = image.decoder_blocks;
    const DecodeStatus decoded = run_decoder(&image, &memory);
    const DecodeStatus status = memory.exhausted ? DecodeStatus::out_of_memory : decoded;
    image.decoder_peak = memory.peak;
    if (status != DecodeStatus::decoded) {
        image.shrunk = false;  // the stand-in is stored whole
        clear_stand_in(image);
        return status;
    }
    // Palette pictures leave the decoder expanded.
    if (image.kind == ColourKind::paletted) image.kind = ColourKind::rgb;
    return status;
}

}  // namespace morvick
