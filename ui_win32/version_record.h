#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace morvick {

// The first two numbers of a file version: the high and low halves of its upper 32 bits.
struct VersionNumbers {
    int major;
    int minor;
};

inline constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

// Finds the fixed file information in the bytes of a version record (the first 4-byte aligned
// signature word, little-endian) and reads the upper half of its file version. Nothing when
// the signature or the field after it lies outside the record.
std::optional<VersionNumbers> file_version_of(std::span<const uint8_t> record);

// "Version.%d.%02d" of the two numbers, as the About box shows them.
std::string format_version_text(VersionNumbers version);

}  // namespace morvick
