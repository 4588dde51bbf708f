/*
 * Reads a Palm database front to back in a single pass, from a file, a pipe or memory, through a
 * ByteFeed. Constructing a PdbReader reads and checks the header and record list; next or
 * keep_records then take the records in file order, and finish reads to the end and makes the
 * checks left over. at_ counts the bytes consumed and next_ the records, and neither goes back.
 * The first damage found stays in state_ and ends further reading. Where the feed gives no size,
 * checks that depend on it wait until the end has been seen.
 */
#include "inspect/pdb_reader.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "inspect/text_format.h"
#include "pdb/pdb_layout.h"
#include "platform/file_access.h"
#include "platform/stream_input.h"

namespace morvick {

namespace {

// Reads a big-endian number of up to 4 bytes: 01 02 gives 1 << 8 | 2 = 258. The caller makes sure
// that the bytes are there, since nothing is checked here.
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
        // Both kinds of entry are addressed from the start of the file, so b must begin with the
        // header. A resource entry has its offset after the type and id, at byte 6; a record entry
        // begins with it.
        const size_t at = kPdbHeaderSize + kResourceEntrySize * i;
        r.resource_type = field_at<4>(b, at);
        r.resource_id = static_cast<uint16_t>(be_at(b, at + 4, 2));
        r.offset = be_at(b, at + 6, 4);
    } else {
        const size_t at = kPdbHeaderSize + kPdbEntrySize * i;
        r.offset = be_at(b, at, 4);
        r.attributes = b[at + 4];
        // The unique id takes just 3 bytes, sharing a 4-byte group with the attributes before it.
        r.unique_id = be_at(b, at + 5, 3);
    }
    return r;
}

// Marks the state as damaged and keeps the rest of it, so that a header and record list read
// before the fault stay available.
PdbRead damaged(PdbRead read, PdbDamage damage, std::string problem) {
    read.damage = damage;
    read.problem = std::move(problem);
    return read;
}

using Damage = std::optional<std::pair<PdbDamage, std::string>>;

// Always gives a damage. The size is passed in because a pipe's size is known only once its end
// has been reached.
Damage record_past_end(const PdbFile& f, size_t i, uint64_t size) {
    return std::pair{PdbDamage::record_past_end,
                     format_text("record %zu starts at %u, past the end of the file (%llu bytes)",
                                 i, f.records[i].offset, static_cast<unsigned long long>(size))};
}

// Every offset must lie between the end of the list and the end of the file, and no record
// may start before the one listed ahead of it; each record then runs up to the next one, the
// last to the end of the file. Without the size, the offsets past the end are found later.
Damage place_records(PdbFile& f, size_t list_end, std::optional<uint64_t> size) {
    for (size_t i = 0; i < f.records.size(); ++i) {
        const uint32_t offset = f.records[i].offset;
        if (offset < list_end) {
            return std::pair{
                PdbDamage::record_in_head,
                format_text("record %zu starts at %u, inside the header and record list "
                            "(which end at %zu)",
                            i, offset, list_end)};
        }
        // An offset equal to the size passes: that record is empty. This test stands before the
        // order test, so a record with both faults is told as past the end.
        if (size && offset > *size) return record_past_end(f, i, *size);
        if (i > 0 && offset < f.records[i - 1].offset) {
            return std::pair{PdbDamage::records_reversed,
                             format_text("record %zu starts at %u, before record %zu (at %u): the "
                                         "offsets are out of order",
                                         i, offset, i - 1, f.records[i - 1].offset)};
        }
    }
    // The loop above has shown that the offsets do not decrease, so no difference wraps around.
    // Offsets 200, 200 and 250 in a file of 300 bytes give the sizes 0, 50 and 50.
    for (size_t i = 0; i + 1 < f.records.size(); ++i)
        f.records[i].size = f.records[i + 1].offset - f.records[i].offset;
    // Without the file's size the last record's size stays open; read_record sets it once the
    // bytes have been counted.
    if (size && !f.records.empty())
        f.records.back().size = static_cast<uint32_t>(*size - f.records.back().offset);
    return std::nullopt;
}

// The record whose bytes hold the offset, when one does.
std::optional<size_t> record_holding(const PdbFile& f, uint32_t offset) {
    // Relies on the order that place_records has checked: the last record starting at or before
    // the offset is the holder. With records at 200, 200 and 250, the offset 210 gives record 1,
    // and 199 gives none.
    std::optional<size_t> holder;
    for (size_t i = 0; i < f.records.size() && f.records[i].offset <= offset; ++i) holder = i;
    return holder;
}

// An info area, when there is one, lies after the list and before the records (or the end of
// the file), is not empty, and the sort info area follows the application info area.
Damage check_info(const PdbFile& f, size_t list_end, uint64_t size) {
    const PdbHeader& h = f.header;
    for (auto [what, offset] : {std::pair{"application info", h.app_info_offset},
                                std::pair{"sort info", h.sort_info_offset}}) {
        // Zero in the header means that there is no such area.
        if (offset == 0) continue;
        if (offset < list_end || offset > size) {
            return std::pair{
                PdbDamage::info_out_of_range,
                format_text("the %s offset %u lies outside the data (%zu to %llu)", what, offset,
                            list_end, static_cast<unsigned long long>(size))};
        }
        if (offset == size) {
            return std::pair{PdbDamage::info_out_of_range,
                             format_text("the %s offset %u is the end of the file: its area is "
                                         "empty",
                                         what, offset)};
        }
        // The offset is below the file's end here, and the last record runs to that end, so any
        // record starting at or before it is an overlap. An info area thus has to start before the
        // first record.
        if (const std::optional<size_t> record = record_holding(f, offset)) {
            return std::pair{PdbDamage::info_out_of_range,
                             format_text("the %s area at %u overlaps record %zu (at %u)", what,
                                         offset, *record, f.records[*record].offset)};
        }
    }
    // Equal offsets are refused too, since they would leave the application info area empty.
    if (h.app_info_offset != 0 && h.sort_info_offset != 0 &&
        h.sort_info_offset <= h.app_info_offset) {
        return std::pair{PdbDamage::info_out_of_range,
                         format_text("the sort info area at %u does not follow the application "
                                     "info area at %u",
                                     h.sort_info_offset, h.app_info_offset)};
    }
    return std::nullopt;
}

// The plain checks that any database passes: its name is terminated and its record list
// fits in the file (where the size is known).
std::optional<std::string> plain_check(const PdbHeader& h) {
    // The zero has to be among the 32 bytes, so a name has at most 31 characters.
    if (std::find(h.name.begin(), h.name.end(), uint8_t{0}) == h.name.end())
        return std::string("its 32-byte name has no terminating zero byte");
    return std::nullopt;
}

std::string not_a_database_text(const std::string& why) {
    return "not a PDB database (" + why + ")";
}

// With more set, the size is just the limit that a stream ran past, as its full length is not
// known; otherwise it is the exact size given up front.
std::string too_large_text(uint64_t size, bool more) {
    return format_text("%s%llu bytes: larger than any database this program reads (%llu)",
                       more ? "more than " : "", static_cast<unsigned long long>(size),
                       static_cast<unsigned long long>(kMaxReadDatabaseSize));
}

}  // namespace

PdbReader::PdbReader(ByteFeed feed) : feed_(std::move(feed)) {
    read_head();
}

namespace {

ByteFeed stream_feed(const std::string& path, FileProblem& problem) {
    std::optional<StreamInput> opened = open_stream(path, &problem);
    // A feed without a read function tells the constructor that the opening failed.
    if (!opened) return {};
    // Both callbacks use the same stream, and std::function needs callables that can be copied.
    // The shared pointer serves both and keeps the stream alive until the last of them is gone.
    auto input = std::make_shared<StreamInput>(std::move(*opened));
    ByteFeed feed;
    feed.size = stream_size(*input);
    feed.read = [input](uint8_t* buffer, size_t length) {
        return read_next(*input, buffer, length);
    };
    feed.error = [input] { return stream_error(*input); };
    feed.path = path;
    return feed;
}

}  // namespace

PdbReader::PdbReader(const std::string& path) {
    feed_ = stream_feed(path, state_.system);
    if (!feed_.read) {
        refuse(PdbDamage::unreadable, "cannot be opened");
        return;
    }
    read_head();
}

// Every damage goes through here. Setting at_end_ makes read_some give nothing more, so loops that
// read on come to a stop.
void PdbReader::refuse(PdbDamage damage, std::string problem) {
    if (!state_.ok()) return;  // the first damage found is the one told
    state_ = damaged(std::move(state_), damage, std::move(problem));
    at_end_ = true;
}

// Reads on, never past the cap: the byte after it is read only to tell that there is one.
size_t PdbReader::read_some(uint8_t* buffer, size_t length) {
    if (at_end_) return 0;
    // At least 1 while at_end_ is unset, because going past the limit sets it. A want of zero
    // therefore comes from a zero length, as with an empty record list, and must not be taken for
    // the end.
    const uint64_t room = kMaxReadDatabaseSize + 1 - at_;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(length, room));
    const size_t got = want == 0 ? 0 : feed_.read(buffer, want);
    at_ += got;
    if (at_ > kMaxReadDatabaseSize) {
        refuse(PdbDamage::too_large, too_large_text(kMaxReadDatabaseSize, true));
        return 0;
    }
    // A short read counts as the end, so the feed has to fill the buffer whenever it still has the
    // bytes. Callers in turn take a result below what they asked for as the end or a damage.
    if (got < want) reached_end();
    return got;
}

// The end of the file: its size is known now, and a read that failed is a damage of its own.
void PdbReader::reached_end() {
    at_end_ = true;
    // A failed read looks like an end of file in the byte count alone, so the feed is asked for
    // its error first. A feed over memory has no error function.
    if (const int code = feed_.error ? feed_.error() : 0; code != 0) {
        state_.system = {feed_.path, system_reason(code)};
        refuse(PdbDamage::unreadable, "cannot be read");
        return;
    }
    // The earlier checks relied on the size given up front; a file that turns out shorter or
    // longer no longer matches them.
    if (feed_.size && at_ != *feed_.size) {
        refuse(PdbDamage::unreadable, "cannot be read");
        return;
    }
    state_.file.size = at_;
}

// The bytes are dropped; what matters is at_, which is the file's size once the end is reached
// without damage.
void PdbReader::read_on_to_end() {
    uint8_t scratch[65536];
    while (!at_end_ && state_.ok()) read_some(scratch, sizeof scratch);
}

// Moves forward only, dropping what lies between, such as info areas before the first record.
// False means that the file ended first or a damage was met; state_ tells the two apart, since a
// plain end leaves it ok.
bool PdbReader::skip_to(uint64_t offset) {
    uint8_t scratch[65536];
    while (at_ < offset && state_.ok()) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof scratch, offset - at_));
        if (read_some(scratch, want) < want) break;
    }
    return at_ == offset && state_.ok();
}

// Leaves the feed just after the record list, ready for read_record, or leaves a damage in state_.
// A size known to be too large is refused before a byte is read.
void PdbReader::read_head() {
    PdbFile& f = state_.file;
    if (feed_.size && *feed_.size > kMaxReadDatabaseSize) {
        refuse(PdbDamage::too_large, too_large_text(*feed_.size, false));
        return;
    }
    std::vector<uint8_t> head(kPdbHeaderSize);
    const size_t got = read_some(head.data(), head.size());
    if (!state_.ok()) return;
    if (got < kPdbHeaderSize) {
        refuse(PdbDamage::header_cut,
               format_text("truncated header: the file has %zu bytes, a header needs %zu", got,
                           kPdbHeaderSize));
        return;
    }
    f.header = header_of(head);
    if (std::optional<std::string> why = plain_check(f.header)) {
        refuse(PdbDamage::not_a_database, not_a_database_text(*why));
        return;
    }
    f.resources = (f.header.attributes & kResourceDatabaseBit) != 0;
    const size_t count = f.header.record_count;
    const size_t entry_size = f.resources ? kResourceEntrySize : kPdbEntrySize;
    list_end_ = kPdbHeaderSize + entry_size * count;
    // Growing the buffer keeps the header in front of the list, as entry_of counts from the start
    // of the file.
    head.resize(list_end_);
    const size_t listed = read_some(head.data() + kPdbHeaderSize, list_end_ - kPdbHeaderSize);
    if (!state_.ok()) return;
    if (kPdbHeaderSize + listed < list_end_) {
        // A record count that does not fit the file is the other plain check.
        refuse(PdbDamage::list_cut,
               not_a_database_text(
                   format_text("record list cut off: %zu entries need %zu bytes, the file has %llu",
                               count, list_end_, static_cast<unsigned long long>(at_))));
        return;
    }
    f.records.reserve(count);
    for (size_t i = 0; i < count; ++i) f.records.push_back(entry_of(head, i, f.resources));
    std::optional<uint64_t> size = at_end_ ? std::optional<uint64_t>(at_) : feed_.size;
    Damage problem = place_records(f, list_end_, size);
    // A fault found without the size is found with it as well, perhaps as another one, so this
    // path ends in a refusal and the record bytes read past are not missed.
    if (problem && !size) {
        // Which fault comes first may depend on the size (a record past the end before one
        // out of order): read on to the end, so that a pipe tells what the file tells.
        read_on_to_end();
        if (!state_.ok()) return;
        size = at_;
        problem = place_records(f, list_end_, size);
    }
    if (problem) {
        refuse(problem->first, std::move(problem->second));
        return;
    }
    // Without a size, the info areas are checked in finish, when the count of bytes gives it.
    if (size) {
        f.size = *size;
        if (Damage info = check_info(f, list_end_, *size))
            refuse(info->first, std::move(info->second));
    }
}

// Reads record index, the next one, into bytes (or past it); false at a damage.
bool PdbReader::read_record(size_t i, std::vector<uint8_t>* bytes, size_t longest_kept) {
    PdbFile& f = state_.file;
    const auto past_end = [this](size_t record) {
        Damage problem = record_past_end(state_.file, record, at_);
        refuse(problem->first, std::move(problem->second));
    };
    // Offsets are in order and a record is read exactly up to the next offset, so at_ is not
    // beyond this one. A failure with state_ still ok means that the file ended before the record
    // began.
    if (!skip_to(f.records[i].offset)) {
        if (state_.ok()) past_end(i);
        return false;
    }
    const bool last = i + 1 == f.records.size();
    // A record before the last has its size from the next offset; the last needs the file's size.
    const bool size_known = !last || feed_.size;
    uint8_t scratch[65536];
    if (bytes) bytes->clear();
    try {
        // A record too long to keep is still read through, because the feed cannot jump; the
        // caller's vector stays empty.
        if (bytes && size_known && f.records[i].size > longest_kept) bytes = nullptr;
        if (bytes && size_known) bytes->reserve(f.records[i].size);
        // For a last record of unknown size the allowance reaches one byte past the limit, so that
        // read_some can notice a file that is too large.
        uint64_t left = size_known ? f.records[i].size : kMaxReadDatabaseSize + 1 - at_;
        while (left > 0 && !at_end_) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof scratch, left));
            const size_t got = read_some(scratch, want);
            // A last record whose size shows only now is let go once it is too long to keep.
            if (bytes && bytes->size() + got > longest_kept) {
                std::vector<uint8_t>().swap(*bytes);
                bytes = nullptr;
            }
            if (bytes) bytes->insert(bytes->end(), scratch, scratch + got);
            left -= got;
            if (got < want) break;
        }
    } catch (const std::bad_alloc&) {
        // The bytes are given back before the message is built, which needs memory itself.
        if (bytes) std::vector<uint8_t>().swap(*bytes);
        refuse(PdbDamage::out_of_memory,
               format_text("memory ran out while record %zu was read", i));
        return false;
    }
    if (!state_.ok()) return false;
    if (last) {
        // Repeats the size where it was known and settles it where it was not.
        f.records[i].size = static_cast<uint32_t>(at_ - f.records[i].offset);
    } else if (at_ < f.records[i + 1].offset) {
        past_end(i + 1);  // the file ends inside this record
        return false;
    }
    return true;
}

// Gives one record a call, then the end step. With a null pointer the record is read past and its
// bytes are dropped.
PdbStep PdbReader::next(std::vector<uint8_t>* bytes) {
    if (!state_.ok()) return damage_step();
    if (next_ >= state_.file.records.size()) return finish();
    const size_t i = next_;
    if (!read_record(i, bytes, SIZE_MAX)) return damage_step();
    // Advanced only after success, so damage_step names the record that failed, and further calls
    // give the same step again.
    ++next_;
    return {PdbStepKind::record, i, {}};
}

PdbStep PdbReader::damage_step() const {
    return {PdbStepKind::damaged, next_, state_.problem};
}

// Reads on from the last record to the end of the file, then makes the checks that needed
// the size: they were made up front where it was known.
PdbStep PdbReader::finish() {
    // Later calls skip the work and give the same step. The reading is needed even when the size
    // is known: the last record stops exactly at that size, and only a read that comes up short
    // leads to reached_end, which compares the size and looks for a read error.
    if (!finished_) {
        finished_ = true;
        read_on_to_end();
        if (state_.ok() && !feed_.size) {
            if (Damage problem = check_info(state_.file, list_end_, at_))
                refuse(problem->first, std::move(problem->second));
        }
    }
    return state_.ok() ? PdbStep{PdbStepKind::end, next_, {}} : damage_step();
}

// Shares next_ with next, which goes on after the records kept here. A damage ends the loop
// quietly and is found in state_.
void PdbReader::keep_records(size_t end, size_t longest_kept) {
    std::vector<std::vector<uint8_t>>& kept = state_.file.kept;
    end = std::min(end, state_.file.records.size());
    while (next_ < end && state_.ok()) {
        std::vector<uint8_t> record;
        if (!read_record(next_, &record, longest_kept)) return;
        ++next_;
        // A record over longest_kept is added as an empty entry, so that the entries still follow
        // the records one for one.
        kept.push_back(std::move(record));
    }
}

PdbStep PdbReader::read_to_end() {
    PdbStep step = next(nullptr);
    while (step.record()) step = next(nullptr);
    return step;
}

namespace {

PdbRead read_keeping_all(PdbReader& reader) {
    reader.keep_records(SIZE_MAX, SIZE_MAX);
    // Still needed with every record kept, since it is what brings finish and its checks.
    reader.read_to_end();
    return reader.take_state();
}

}  // namespace

PdbRead parse_pdb(std::span<const uint8_t> bytes) {
    // The feed refers to this position, so it is declared before the reader and outlives it.
    size_t at = 0;
    ByteFeed feed;
    feed.size = bytes.size();
    feed.read = [bytes, &at](uint8_t* buffer, size_t length) {
        const size_t n = std::min(length, bytes.size() - at);
        std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(at), n, buffer);
        at += n;
        return n;
    };
    PdbReader reader(std::move(feed));
    return read_keeping_all(reader);
}

PdbRead read_pdb_file(const std::string& path) {
    PdbReader reader(path);
    return read_keeping_all(reader);
}

std::string field_text(std::span<const uint8_t> field) {
    std::string text;
    for (uint8_t byte : field) {
        if (byte == 0) break;
        // The backslash is escaped as well, so an escape cannot be mistaken for text: a line feed
        // gives \x0A and a backslash \x5C.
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
    // Signed, since dates before 1970 give negative days. 2082844800 seconds are 24107 days, hence
    // day 0.
    const int64_t days = seconds / 86400 - kDaysBefore1970;
    const uint32_t in_day = seconds % 86400;
    // Counts from 1 March of year 0, so that a leap day falls at the end of its year. The smallest
    // value is 719468 - 24107 = 695361. Day 0 of 1970 gives era 4 (of 400 years, 146097 days each)
    // and day 135080 in it.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t day_of_era = z - era * 146097;
    // Takes the leap days out before dividing by 365: (135080 - 92 + 3 - 0) / 365 = 369, which
    // leaves day_of_year 306.
    const int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Months count from March as 0, and 153 days make five of them. Day 306 gives mp 10 and day 1,
    // which is 1 January.
    const int64_t mp = (5 * day_of_year + 2) / 153;
    const int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the year begun the March before, so one is added: 369 + 1600
    // + 1 = 1970.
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

// Names the bits in table order and clears each one named; what remains is shown as one
// hexadecimal number. With the header's names, 0x1009 gives "resource, backup, 0x1000", and 0
// gives an empty text.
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
    // The upper four bits are flags and the lower four a category number, left out when 0: 0x52
    // gives "dirty, secret, category 2".
    std::string text = bit_names(attributes & 0xF0, kNames);
    if (attributes & 0x0F) {
        if (!text.empty()) text += ", ";
        text += format_text("category %d", attributes & 0x0F);
    }
    return text;
}

}  // namespace morvick
