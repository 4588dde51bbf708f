/*
 * Walks the record one aligned word at a time until the signature turns up, then splits the word
 * eight bytes past it into two numbers for the version text.
 */
#include "ui_win32/version_record.h"

#include "frontend/version_text.h"

namespace morvick {

static uint32_t little_endian_word(std::span<const uint8_t> bytes, size_t pos) {
    return static_cast<uint32_t>(bytes[pos]) | static_cast<uint32_t>(bytes[pos + 1]) << 8 |
           static_cast<uint32_t>(bytes[pos + 2]) << 16 |
           static_cast<uint32_t>(bytes[pos + 3]) << 24;
}

std::optional<VersionNumbers> file_version_of(std::span<const uint8_t> record) {
    // After the signature come the structure version and then the file version's upper word.
    constexpr size_t kFileVersionOffset = 8;
    for (size_t pos = 0; pos + 4 <= record.size(); pos += 4) {
        if (little_endian_word(record, pos) != kFixedFileInfoSignature) continue;
        // The first match decides: a signature too near the end ends the search.
        if (pos + kFileVersionOffset + 4 > record.size()) return std::nullopt;
        const uint32_t upper = little_endian_word(record, pos + kFileVersionOffset);
        // An upper word of 0x00020005 gives major 2 and minor 5.
        return VersionNumbers{static_cast<int>(upper >> 16), static_cast<int>(upper & 0xFFFF)};
    }
    return std::nullopt;
}

std::string format_version_text(VersionNumbers version) {
    return format_version_text(version.major, version.minor);
}

}  // namespace morvick
