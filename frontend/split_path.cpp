#include "frontend/split_path.h"

#include <limits>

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

// The fixed path buffers of Windows hold 260 bytes with the terminator.
static constexpr size_t kWindowsMaxDirectory = 255;
static constexpr size_t kWindowsMaxPathText = 259;
static constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();

PathRules windows_path_rules(LeadBytePredicate code_page) {
    return {"\\/", true, kWindowsMaxDirectory, kWindowsMaxPathText, code_page};
}

PathRules windows_unicode_path_rules() {
    return {"\\/", true, kWindowsMaxDirectory, kWindowsMaxPathText, &has_no_lead_bytes, true};
}

PathRules posix_path_rules() {
    return {"/", false, kNoLimit, kNoLimit, &has_no_lead_bytes};
}

PathRules native_path_rules([[maybe_unused]] LeadBytePredicate code_page) {
#ifdef _WIN32
    return windows_path_rules(code_page);
#else
    return posix_path_rules();
#endif
}

// Length of the UTF-8 sequence that starts at pos, as far as the text holds it; a byte that
// opens no sequence stands alone.
static size_t utf8_sequence_length(std::string_view text, size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    size_t whole = 1;
    while (whole < length && pos + whole < text.size() &&
           (static_cast<unsigned char>(text[pos + whole]) & 0xC0) == 0x80)
        ++whole;
    return whole;
}

// Length of the character that starts at pos: 2 for a lead byte followed by another byte, or
// its UTF-8 sequence where the limits count UTF-16 units.
static size_t character_length(std::string_view text, size_t pos, const PathRules& rules) {
    if (rules.counts_utf16_units) return utf8_sequence_length(text, pos);
    const bool double_byte =
        rules.is_lead_byte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size();
    return double_byte ? 2 : 1;
}

// What a character of that length counts against the limits.
static size_t character_units(size_t length, const PathRules& rules) {
    if (!rules.counts_utf16_units) return length;
    return length == 4 ? 2 : 1;
}

// Whether the character of length at pos is a separator; a trail byte never is.
static bool is_separator_at(std::string_view text, size_t pos, size_t length,
                            const PathRules& rules) {
    return length == 1 && rules.separators.find(text[pos]) != std::string_view::npos;
}

// The longest prefix of text of at most limit units that does not cut a character in two.
static std::string_view whole_characters(std::string_view text, size_t limit,
                                         const PathRules& rules) {
    size_t end = 0;
    size_t units = 0;
    while (end < text.size()) {
        const size_t length = character_length(text, end, rules);
        const size_t next_units = units + character_units(length, rules);
        if (next_units > limit) break;
        end += length;
        units = next_units;
    }
    return text.substr(0, end);
}

// Whether the last character of text is a separator.
static bool ends_with_separator(std::string_view text, const PathRules& rules) {
    bool last_is_separator = false;
    for (size_t pos = 0; pos < text.size();) {
        const size_t length = character_length(text, pos, rules);
        last_is_separator = is_separator_at(text, pos, length, rules);
        pos += length;
    }
    return last_is_separator;
}

static bool opens_with_drive(std::string_view path, const PathRules& rules) {
    return rules.has_drives && path.size() >= 2 && path[1] == ':' &&
           !rules.is_lead_byte(static_cast<unsigned char>(path[0]));
}

PathParts split_path(std::string_view path, const PathRules& rules) {
    PathParts parts;
    if (opens_with_drive(path, rules)) {
        parts.drive = std::string(path.substr(0, 2));
        path.remove_prefix(2);
    }
    size_t directory_end = 0;  // one past the last separator found so far
    for (size_t pos = 0; pos < path.size();) {
        const size_t length = character_length(path, pos, rules);
        if (is_separator_at(path, pos, length, rules)) directory_end = pos + 1;
        pos += length;
    }
    parts.directory = std::string(
        whole_characters(path.substr(0, directory_end), rules.max_directory_length, rules));
    return parts;
}

std::string join_folder(const PathParts& parts, const PathRules& rules) {
    std::string folder = parts.drive + parts.directory;
    if (!parts.directory.empty() && !ends_with_separator(parts.directory, rules)) {
        folder += rules.separators.front();
    }
    return folder;
}

std::string folder_of(std::string_view path, const PathRules& rules) {
    return join_folder(split_path(path, rules), rules);
}

}  // namespace morvick
