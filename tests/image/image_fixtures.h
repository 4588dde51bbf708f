#pragma once

// Pictures, streams and archives for the image tests, made with the sample PNG encoder.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "image/decode_png.h"
#include "support/sample_game/sample_png.h"

namespace morvick {

// A picture of random samples (8 bits) of the given colour type.
inline PngPicture noise_picture(int32_t width, int32_t height, PngColour colour, uint32_t seed) {
    PngPicture picture;
    picture.width = width;
    picture.height = height;
    picture.colour = colour;
    std::mt19937 random(seed);
    picture.samples.resize(static_cast<size_t>(width) * height * png_channels(colour));
    for (uint8_t& sample : picture.samples) sample = static_cast<uint8_t>(random());
    if (colour == PngColour::palette) {
        picture.palette.resize(768);
        for (uint8_t& byte : picture.palette) byte = static_cast<uint8_t>(random());
    }
    return picture;
}

// A picture whose every pixel holds the same samples (8 bits).
inline PngPicture solid_picture(int32_t width, int32_t height, PngColour colour,
                                const std::vector<uint8_t>& pixel) {
    PngPicture picture;
    picture.width = width;
    picture.height = height;
    picture.colour = colour;
    picture.samples.resize(static_cast<size_t>(width) * height * pixel.size());
    for (size_t n = 0; n < picture.samples.size(); ++n)
        picture.samples[n] = pixel[n % pixel.size()];
    return picture;
}

// The stream of a picture, quickly compressed.
inline std::vector<uint8_t> png_stream(const PngPicture& picture, bool interlaced = false) {
    PngOptions options;
    options.interlaced = interlaced;
    options.compression_level = 1;
    return encode_png(picture, options);
}

// The chunks of a stream from IHDR on (signature dropped).
inline std::vector<uint8_t> chunks_of(const std::vector<uint8_t>& stream) {
    return png_as_piece(stream, false);
}

inline void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

inline std::vector<uint8_t> be32_bytes(uint32_t value) {
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

// An IHDR chunk of the given size, 8 bits, colour type, no interlace.
inline std::vector<uint8_t> ihdr_chunk(uint32_t width, uint32_t height, PngColour colour) {
    std::vector<uint8_t> data = be32_bytes(width);
    append(data, be32_bytes(height));
    append(data, {8, static_cast<uint8_t>(colour), 0, 0, 0});
    return png_chunk("IHDR", data);
}

// One picture decoded with buffers of its own; the buffers start filled with a marker byte so
// that untouched bytes show.
struct DecodeRun {
    static constexpr uint8_t kMarker = 0xA5;
    PictureBuffers buffers;
    DecodedImage image;
    DecodeStatus status = DecodeStatus::damaged;
    bool decode_whole = true;  // false: the library decodes every stream

    DecodeRun() {
        std::fill(buffers.pixels.begin(), buffers.pixels.end(), kMarker);
        std::fill(buffers.alpha.begin(), buffers.alpha.end(), kMarker);
    }
    DecodeStatus decode(const std::vector<uint8_t>& stream) {
        image = buffers.image_for(stream.data(), stream.size());
        image.decode_whole = decode_whole;
        status = decode_png(image);
        return status;
    }
    std::vector<uint8_t> pixels() const {
        return {buffers.pixels.begin(),
                buffers.pixels.begin() + static_cast<ptrdiff_t>(3 * pixel_count())};
    }
    std::vector<uint8_t> alpha() const {
        return {buffers.alpha.begin(),
                buffers.alpha.begin() + static_cast<ptrdiff_t>(pixel_count())};
    }
    size_t pixel_count() const { return static_cast<size_t>(image.width) * image.height; }
};

}  // namespace morvick
