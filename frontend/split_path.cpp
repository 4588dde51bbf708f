#include "frontend/split_path.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace morvick {

bool is_shift_jis_lead_byte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool has_no_lead_bytes(unsigned char /*byte*/) {
    return false;
}

#ifdef _WIN32
static bool is_system_lead_byte(unsigned char byte) {
    return IsDBCSLeadByte(byte) != 0;
}
LeadBytePredicate system_lead_byte_predicate() {
    return &is_system_lead_byte;
}
#else
// Paths on this system are UTF-8.
LeadBytePredicate system_lead_byte_predicate() {
    return &has_no_lead_bytes;
}
#endif

static bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// Length of the character that starts at pos: 2 for a lead byte followed by another byte.
static size_t character_length(std::string_view text, size_t pos, LeadBytePredicate is_lead_byte) {
    const bool double_byte =
        is_lead_byte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size();
    return double_byte ? 2 : 1;
}

// The longest prefix of text of at most limit bytes that does not cut a character in two.
static std::string_view whole_characters(std::string_view text, size_t limit,
                                         LeadBytePredicate is_lead_byte) {
    size_t end = 0;
    while (end < text.size()) {
        const size_t next = end + character_length(text, end, is_lead_byte);
        if (next > limit) break;
        end = next;
    }
    return text.substr(0, end);
}

// Whether the last character of text is a separator; a trail byte with the code of a
// separator does not count.
static bool ends_with_separator(std::string_view text, LeadBytePredicate is_lead_byte) {
    bool last_is_separator = false;
    for (size_t pos = 0; pos < text.size();) {
        const size_t length = character_length(text, pos, is_lead_byte);
        last_is_separator = length == 1 && is_separator(text[pos]);
        pos += length;
    }
    return last_is_separator;
}

PathParts split_path(std::string_view path, LeadBytePredicate is_lead_byte) {
    PathParts parts;
    if (path.size() >= 2 && path[1] == ':' && !is_lead_byte(static_cast<unsigned char>(path[0]))) {
        parts.drive = std::string(path.substr(0, 2));
        path.remove_prefix(2);
    }
    size_t directory_end = 0;  // one past the last separator found so far
    for (size_t pos = 0; pos < path.size();) {
        const size_t length = character_length(path, pos, is_lead_byte);
        if (length == 1 && is_separator(path[pos])) directory_end = pos + 1;
        pos += length;
    }
    parts.directory = std::string(
        whole_characters(path.substr(0, directory_end), kMaxDirectoryLength, is_lead_byte));
    return parts;
}

std::string join_folder(const PathParts& parts, LeadBytePredicate is_lead_byte) {
    std::string folder = parts.drive + parts.directory;
    if (!parts.directory.empty() && !ends_with_separator(parts.directory, is_lead_byte)) {
        folder += '\\';
    }
    return folder;
}

std::string folder_of(std::string_view path, LeadBytePredicate is_lead_byte) {
    return join_folder(split_path(path, is_lead_byte), is_lead_byte);
}

}  // namespace morvick
