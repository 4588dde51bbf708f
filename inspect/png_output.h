#pragma once

// Writes pictures as PNG files through libpng.

#include <cstdint>
#include <string>
#include <vector>

#include "inspect/picture_render.h"
#include "platform/file_access.h"

namespace morvick {

// The PNG stream of the picture: 8-bit RGB, or RGB with alpha when it is transparent.
// Empty when the library refuses the picture (no pixels, or out of memory).
std::vector<uint8_t> encode_png(const RgbaPicture& picture);

// Writes the stream to path, replacing any file there only once the new one is complete.
// False when the picture cannot be encoded or the file cannot be written; then problem, when
// given, holds what the system said of the file, if it said anything.
bool write_png_file(const std::string& path, const RgbaPicture& picture,
                    FileProblem* problem = nullptr);

}  // namespace morvick
