#pragma once

#include <string>
#include <string_view>

namespace morvick {

// Tells whether a byte opens a double-byte character in the path's code page. The byte that
// follows a lead byte belongs to the same character and is never taken for a separator.
using LeadBytePredicate = bool (*)(unsigned char byte);

// Shift_JIS (code page 932): lead bytes 0x81..0x9F and 0xE0..0xFC.
bool is_shift_jis_lead_byte(unsigned char byte);
// UTF-8 and single-byte code pages: every byte of a separator's code is a separator, since a
// UTF-8 continuation byte is never below 0x80.
bool has_no_lead_bytes(unsigned char byte);
// The code page this system's paths are written in.
LeadBytePredicate system_lead_byte_predicate();

// The drive and directory parts of a path.
struct PathParts {
    std::string drive;      // "D:" or empty
    std::string directory;  // up to and including the last separator, at most 255 bytes
};

inline constexpr size_t kMaxDirectoryLength = 255;

PathParts split_path(std::string_view path, LeadBytePredicate is_lead_byte);

// The drive, then the directory, then a backslash when the directory is not empty and does
// not end with a separator.
std::string join_folder(const PathParts& parts, LeadBytePredicate is_lead_byte);

// The folder of a path: split_path and join_folder together.
std::string folder_of(std::string_view path, LeadBytePredicate is_lead_byte);

}  // namespace morvick
