#pragma once

#include <cstddef>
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
// The code page of this system's native (non-Unicode) paths.
LeadBytePredicate system_lead_byte_predicate();

// How one system's paths are split into their parts and joined again into a folder.
struct PathRules {
    // The characters that end a directory name. join_folder appends the first one.
    std::string_view separators;
    // Whether a path may open with a drive: a character and a colon.
    bool has_drives;
    // The most units the directory part keeps; a longer one is cut after its last whole
    // character that fits.
    size_t max_directory_length;
    // The most units of a folder a folder chooser is given to start from.
    size_t max_path_text;
    // The code page the paths are written in.
    LeadBytePredicate is_lead_byte;
    // What the limits count: bytes of the code page, or, for UTF-8 paths handed to the
    // system's wide-character functions, the UTF-16 units those take (one per character, two
    // for a character beyond the basic plane).
    bool counts_utf16_units = false;
};

// Windows: backslash or slash, drive letters, and the limits of its fixed path buffers (a
// directory part of 255 bytes, a path of 259 bytes and its terminator).
PathRules windows_path_rules(LeadBytePredicate code_page);
// Windows for paths kept in UTF-8 and handed to the wide-character functions: the same
// separators and drives, and the limits of their fixed buffers (a directory part of 255
// UTF-16 units, a path of 259), counted in those units.
PathRules windows_unicode_path_rules();
// POSIX: only the slash separates, there are no drives and no length limits. No double-byte
// code page has a trail byte with the slash's code, so none needs to be known.
PathRules posix_path_rules();
// The rules of the system this program was built for, with paths in the given code page.
PathRules native_path_rules(LeadBytePredicate code_page);

// The drive and directory parts of a path.
struct PathParts {
    std::string drive;      // "D:" or empty
    std::string directory;  // up to and including the last separator
};

PathParts split_path(std::string_view path, const PathRules& rules);

// The drive, then the directory, then a separator when the directory is not empty and does
// not end with one.
std::string join_folder(const PathParts& parts, const PathRules& rules);

// The folder of a path: split_path and join_folder together.
std::string folder_of(std::string_view path, const PathRules& rules);

}  // namespace morvick
