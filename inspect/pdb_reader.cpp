#include "inspect/pdb_reader.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "inspect/text_format.h"
#include "pdb/pdb_layout.h"
#include "platform/file_access.h"

namespace morvick {

namespace {

uint32_t be_at(std::span<const uint8_t> bytes, size_t at, int width) {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) value = value << 8 | bytes[at + static_cast<size_t>(i)];
    return value;
}

template <size_t N>
std::array<uint8_t, N> field_at(std::span<const uint8_t> bytes, size_t at) {
    std::array<uint8_t, N> field{};
    for (size_t i = 0; i < N; ++i) field[i] = bytes[at + i];
    return field;
}

// The caller has checked that the 78 header bytes are there.
PdbHeader header_of(std::span<const uint8_t> b) {
    PdbHeader h;
    h.name = field_at<kPdbNameSize>(b, 0);
    h.attributes = static_cast<uint16_t>(be_at(b, 32, 2));
    h.version = static_cast<uint16_t>(be_at(b, 34, 2));
    h.creation_date = be_at(b, 36, 4);
    h.modification_date = be_at(b, 40, 4);
    h.backup_date = be_at(b, 44, 4);
    h.modification_number = be_at(b, 48, 4);
    h.app_info_offset = be_at(b, 52, 4);
    h.sort_info_offset = be_at(b, 56, 4);
    h.type = field_at<kPdbCodeSize>(b, 60);
    h.creator = field_at<kPdbCodeSize>(b, 64);
    h.unique_id_seed = be_at(b, 68, 4);
    h.next_record_list = be_at(b, 72, 4);
    h.record_count = static_cast<uint16_t>(be_at(b, 76, 2));
    return h;
}

// Entry i of the list, which the caller has checked lies inside the file.
PdbRecord entry_of(std::span<const uint8_t> b, size_t i, bool resources) {
    PdbRecord r;
    if (resources) {
        const size_t at = kPdbHeaderSize + kResourceEntrySize * i;
        r.resource_type = field_at<4>(b, at);
        r.resource_id = static_cast<uint16_t>(be_at(b, at + 4, 2));
        r.offset = be_at(b, at + 6, 4);
    } else {
        const size_t at = kPdbHeaderSize + kPdbEntrySize * i;
        r.offset = be_at(b, at, 4);
        r.attributes = b[at + 4];
        r.unique_id = be_at(b, at + 5, 3);
    }
    return r;
}

PdbRead damaged(PdbRead read, PdbDamage damage, std::string problem) {
    read.damage = damage;
    read.problem = std::move(problem);
    return read;
}

// Every offset must lie between the end of the list and the end of the file, and no record
// may start before the one listed ahead of it; each record then runs up to the next one.
std::optional<std::pair<PdbDamage, std::string>> place_records(PdbFile& f, size_t list_end) {
    const size_t size = f.bytes.size();
    for (size_t i = 0; i < f.records.size(); ++i) {
        const uint32_t offset = f.records[i].offset;
        if (offset < list_end) {
            return std::pair{
                PdbDamage::record_in_head,
                format_text("record %zu starts at %u, inside the header and record list "
                            "(which end at %zu)",
                            i, offset, list_end)};
        }
        if (offset > size) {
            return std::pair{
                PdbDamage::record_past_end,
                format_text("record %zu starts at %u, past the end of the file (%zu bytes)", i,
                            offset, size)};
        }
        if (i > 0 && offset < f.records[i - 1].offset) {
            return std::pair{PdbDamage::records_reversed,
                             format_text("record %zu starts at %u, before record %zu (at %u): the "
                                         "offsets are out of order",
                                         i, offset, i - 1, f.records[i - 1].offset)};
        }
    }
    for (size_t i = 0; i < f.records.size(); ++i) {
        const size_t end = i + 1 < f.records.size() ? f.records[i + 1].offset : size;
        f.records[i].size = static_cast<uint32_t>(end - f.records[i].offset);
    }
    return std::nullopt;
}

// An info block, when there is one, lies after the list and inside the file.
std::optional<std::string> check_info(const char* what, uint32_t offset, size_t list_end,
                                      size_t size) {
    if (offset == 0 || (offset >= list_end && offset <= size)) return std::nullopt;
    return format_text("the %s offset %u lies outside the data (%zu to %zu)", what, offset,
                       list_end, size);
}

}  // namespace

PdbRead parse_pdb(std::vector<uint8_t> bytes) {
    PdbRead read;
    read.file.bytes = std::move(bytes);
    PdbFile& f = read.file;
    const std::span<const uint8_t> b = f.bytes;
    if (b.size() < kPdbHeaderSize) {
        return damaged(std::move(read), PdbDamage::header_cut,
                       format_text("truncated header: the file has %zu bytes, a header needs %zu",
                                   b.size(), kPdbHeaderSize));
    }
    f.header = header_of(b);
    f.resources = (f.header.attributes & kResourceDatabaseBit) != 0;
    const size_t count = f.header.record_count;
    const size_t entry_size = f.resources ? kResourceEntrySize : kPdbEntrySize;
    const size_t list_end = kPdbHeaderSize + entry_size * count;
    if (b.size() < list_end) {
        return damaged(
            std::move(read), PdbDamage::list_cut,
            format_text("record list cut off: %zu entries need %zu bytes, the file has %zu", count,
                        list_end, b.size()));
    }
    f.records.reserve(count);
    for (size_t i = 0; i < count; ++i) f.records.push_back(entry_of(b, i, f.resources));
    if (auto problem = place_records(f, list_end)) {
        return damaged(std::move(read), problem->first, std::move(problem->second));
    }
    for (auto [what, offset] : {std::pair{"application info", f.header.app_info_offset},
                                std::pair{"sort info", f.header.sort_info_offset}}) {
        if (auto problem = check_info(what, offset, list_end, b.size())) {
            return damaged(std::move(read), PdbDamage::info_out_of_range, std::move(*problem));
        }
    }
    return read;
}

PdbRead read_pdb_file(const std::string& path) {
    PdbRead read;
    std::optional<InputFile> input = open_for_read(path, &read.system);
    if (!input) return damaged(std::move(read), PdbDamage::unreadable, "cannot be opened");
    const uint64_t size = file_size(*input);
    if (size > kMaxReadDatabaseSize) {
        return damaged(std::move(read), PdbDamage::too_large,
                       format_text("%llu bytes: larger than any database this program reads (%llu)",
                                   static_cast<unsigned long long>(size),
                                   static_cast<unsigned long long>(kMaxReadDatabaseSize)));
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (read_at(*input, 0, bytes.size(), bytes.data()) != bytes.size()) {
        return damaged(std::move(read), PdbDamage::unreadable, "cannot be read");
    }
    return parse_pdb(std::move(bytes));
}

std::string field_text(std::span<const uint8_t> field) {
    std::string text;
    for (uint8_t byte : field) {
        if (byte == 0) break;
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text += static_cast<char>(byte);
        } else {
            text += format_text("\\x%02X", byte);
        }
    }
    return text;
}

std::string palm_date_text(uint32_t seconds) {
    if (seconds == 0) return "never";
    // Days from 1904-01-01 to 1970-01-01, then the civil date of a day count from 1970.
    constexpr int64_t kDaysBefore1970 = 24107;
    const int64_t days = seconds / 86400 - kDaysBefore1970;
    const uint32_t in_day = seconds % 86400;
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t day_of_era = z - era * 146097;
    const int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t mp = (5 * day_of_year + 2) / 153;
    const int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return format_text("%04lld-%02lld-%02lld %02u:%02u:%02u", static_cast<long long>(year),
                       static_cast<long long>(month), static_cast<long long>(day), in_day / 3600,
                       in_day / 60 % 60, in_day % 60);
}

namespace {

struct NamedBit {
    uint32_t bit;
    const char* name;
};

std::string bit_names(uint32_t value, std::span<const NamedBit> names) {
    std::string text;
    auto add = [&text](const std::string& name) {
        if (!text.empty()) text += ", ";
        text += name;
    };
    for (const NamedBit& named : names) {
        if (value & named.bit) {
            add(named.name);
            value &= ~named.bit;
        }
    }
    if (value != 0) add(format_text("0x%X", value));
    return text;
}

}  // namespace

std::string header_attribute_names(uint16_t attributes) {
    static constexpr NamedBit kNames[] = {
        {0x0001, "resource"},
        {0x0002, "read-only"},
        {0x0004, "app-info-dirty"},
        {0x0008, "backup"},
        {0x0010, "install-newer"},
        {0x0020, "reset-after-install"},
        {0x0040, "copy-prevention"},
        {0x0080, "stream"},
        {0x0100, "hidden"},
        {0x0200, "launchable-data"},
        {0x0400, "recyclable"},
        {0x0800, "bundle"},
        {0x8000, "open"},
    };
    return bit_names(attributes, kNames);
}

std::string record_attribute_names(uint8_t attributes) {
    static constexpr NamedBit kNames[] = {
        {0x80, "deleted"}, {0x40, "dirty"}, {0x20, "busy"}, {0x10, "secret"}};
    std::string text = bit_names(attributes & 0xF0, kNames);
    if (attributes & 0x0F) {
        if (!text.empty()) text += ", ";
        text += format_text("category %d", attributes & 0x0F);
    }
    return text;
}

}  // namespace morvick
