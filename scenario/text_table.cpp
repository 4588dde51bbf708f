#include "scenario/text_table.h"

#include <array>
#include <cstring>
#include <utility>

namespace morvick {

namespace {

// One-byte values of the mapped two-byte characters, by trail byte; 0: not mapped.
using TrailMap = std::array<uint8_t, 256>;

constexpr void map_run(TrailMap& map, std::initializer_list<uint8_t> trails, uint8_t first) {
    for (uint8_t trail : trails) map[trail] = first++;
}

constexpr void map_range(TrailMap& map, uint8_t first_trail, uint8_t last_trail, uint8_t first) {
    for (int trail = first_trail; trail <= last_trail; ++trail) map[trail] = first++;
}

// Lead byte 0x81: spaces, punctuation and brackets.
constexpr TrailMap make_lead81() {
    TrailMap map{};
    map[0x40] = 0xA0;                  // ideographic space
    map[0x42] = 0xA1;                  // 。
    map_run(map, {0x75, 0x76}, 0xA2);  // 「 」
    map[0x41] = 0xA4;                  // 、
    map[0x63] = 0xA5;                  // …
    map[0x5B] = 0xB0;                  // ー
    map[0x49] = 0x21;                  // ！
    map[0x48] = 0x3F;                  // ？
    map_run(map, {0x69, 0x6A}, 0x28);  // （ ）
    map[0x77] = 0x5B;                  // 『
    map[0x78] = 0x5D;                  // 』
    map[0x5C] = 0x2D;                  // ―
    return map;
}

// Lead byte 0x82: hiragana without voicing marks (as one-byte katakana), full-width digits
// and letters.
constexpr TrailMap make_lead82() {
    TrailMap map{};
    map[0xF0] = 0xA6;                                    // を
    map_run(map, {0x9F, 0xA1, 0xA3, 0xA5, 0xA7}, 0xA7);  // ぁ ぃ ぅ ぇ ぉ
    map_run(map, {0xE1, 0xE3, 0xE5}, 0xAC);              // ゃ ゅ ょ
    map[0xC1] = 0xAF;                                    // っ
    map_run(map, {0xA0, 0xA2, 0xA4, 0xA6, 0xA8}, 0xB1);  // あ い う え お
    map_run(map, {0xA9, 0xAB, 0xAD, 0xAF, 0xB1}, 0xB6);  // か き く け こ
    map_run(map, {0xB3, 0xB5, 0xB7, 0xB9, 0xBB}, 0xBB);  // さ し す せ そ
    map_run(map, {0xBD, 0xBF, 0xC2, 0xC4, 0xC6}, 0xC0);  // た ち つ て と
    map_range(map, 0xC8, 0xCC, 0xC5);                    // な に ぬ ね の
    map_run(map, {0xCD, 0xD0, 0xD3, 0xD6, 0xD9}, 0xCA);  // は ひ ふ へ ほ
    map_range(map, 0xDC, 0xE0, 0xCF);                    // ま み む め も
    map_run(map, {0xE2, 0xE4, 0xE6}, 0xD4);              // や ゆ よ
    map_range(map, 0xE7, 0xEB, 0xD7);                    // ら り る れ ろ
    map[0xED] = 0xDC;                                    // わ
    map[0xF1] = 0xDD;                                    // ん
    map_range(map, 0x4F, 0x58, 0x30);                    // ０ to ９
    map_range(map, 0x60, 0x79, 0x41);                    // Ａ to Ｚ
    map_range(map, 0x81, 0x9A, 0x61);                    // ａ to ｚ
    return map;
}

constexpr TrailMap kLead81 = make_lead81();
constexpr TrailMap kLead82 = make_lead82();

// What normalise_text does with a byte: write it, start a two-byte character with it, or
// treat it as ruby markup. A lead byte's class also names its row of mapped characters.
enum ByteClass : uint8_t {
    kLeadRow81,  // lead bytes: 0x81, 0x82, and the others, whose characters all keep two bytes
    kLeadRow82,
    kLeadOther,
    kPlain,
    kOpenRuby,
    kCloseRuby,
    kRubySeparator,
};

constexpr std::array<uint8_t, 256> make_byte_classes() {
    std::array<uint8_t, 256> classes{};
    classes.fill(kPlain);
    for (int byte = 0x80; byte <= 0x9F; ++byte) classes[byte] = kLeadOther;
    for (int byte = 0xE0; byte <= 0xFF; ++byte) classes[byte] = kLeadOther;
    classes[0x81] = kLeadRow81;
    classes[0x82] = kLeadRow82;
    classes['{'] = kOpenRuby;
    classes['}'] = kCloseRuby;
    classes['|'] = kRubySeparator;
    return classes;
}

constexpr std::array<uint8_t, 256> kByteClasses = make_byte_classes();

// The mapped characters by lead class and trail byte; the row of the other lead bytes is
// empty.
constexpr std::array<TrailMap, 3> kMappedRows = {kLead81, kLead82, TrailMap{}};

// A multiply-and-shift hash over eight bytes at a time.
uint32_t hash_text(const uint8_t* text, size_t length) {
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ length;
    const uint8_t* const end = text + length;
    while (end - text > 8) {
        uint64_t chunk;
        std::memcpy(&chunk, text, 8);
        hash = (hash ^ chunk) * 0xBF58476D1CE4E5B9ull;
        hash ^= hash >> 29;
        text += 8;
    }
    // The last one to eight bytes: from a text of eight or more, the eight that end it,
    // overlapping the chunks before.
    uint64_t tail = 0;
    if (length >= 8) {
        std::memcpy(&tail, end - 8, 8);
    } else {
        std::memcpy(&tail, text, length);
    }
    hash = (hash ^ tail) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}

// Room for 4095 texts before the table first grows: a whole game has thousands.
constexpr size_t kFirstBucketCount = 8192;

// A bucket's entry holds index + 1 of any text the table can hold.
static_assert(kTextCapacity <= UINT16_MAX, "a text's index + 1 fits a bucket");

uint16_t hash_tag(uint32_t hash) {
    return static_cast<uint16_t>(hash >> 16);
}

// Whether the n bytes at a and b are the same: eight at a time, the last eight overlapping
// the ones before, and byte by byte for texts shorter than eight.
bool same_bytes(const uint8_t* a, const uint8_t* b, size_t n) {
    if (n < 8) {
        for (size_t i = 0; i < n; ++i) {
            if (a[i] != b[i]) return false;
        }
        return true;
    }
    for (size_t i = 0; i + 8 < n; i += 8) {
        if (load_chunk(a + i) != load_chunk(b + i)) return false;
    }
    return load_chunk(a + n - 8) == load_chunk(b + n - 8);
}

// Open addressing: a bucket goes to the first free one from its hash on.
template <class Bucket>
void place(std::vector<Bucket>& buckets, uint32_t hash, const Bucket& stored) {
    const size_t mask = buckets.size() - 1;
    size_t bucket = hash & mask;
    while (buckets[bucket].entry != 0) bucket = (bucket + 1) & mask;
    buckets[bucket] = stored;
}

// Doubles the buckets, placing every stored one again by the hash of its text in the area.
template <class Bucket>
void grow(std::vector<Bucket>& buckets, const std::vector<uint8_t>& area) {
    std::vector<Bucket> old(buckets.size() * 2);
    old.swap(buckets);
    for (const Bucket& b : old) {
        if (b.entry == 0) continue;
        // Normalised texts hold no zero byte: the text runs to its terminator.
        const uint8_t* text = area.data() + b.at;
        const size_t length = std::strlen(reinterpret_cast<const char*>(text));
        place(buckets, hash_text(text, length), b);
    }
}

}  // namespace

TextTable::TextTable() : area_ready_(nullptr, 0) {
    // Room for the pad byte of every record and the one that ends the area as well.
    area_.reserve(kTextAreaCapacity + kMaxTextRecords + 2);
    area_ready_ = PrefaultedPrefix(area_.data(), area_.capacity());
    area_ready_.reach(2);
    area_.assign(2, 0);
    text_at_.reserve(kTextCapacity);
    references_.reserve(kTextCapacity);
    text_starts_.reserve(kMaxTextRecords + 2);
    text_starts_.push_back(0);
    buckets_.reserve(kFirstBucketCount);
    prefault_for_writing(buckets_.data(), kFirstBucketCount * sizeof(Bucket));
    buckets_.resize(kFirstBucketCount);
}

// The bucket holding the text, or the free bucket where it belongs.
size_t TextTable::find_bucket(uint32_t hash, const uint8_t* text, size_t length) const {
    const size_t mask = buckets_.size() - 1;
    size_t bucket = hash & mask;
    while (true) {
        const Bucket& b = buckets_[bucket];
        if (b.entry == 0) return bucket;
        if (b.tag == hash_tag(hash)) {
            // The stored text is the same when it starts with these bytes and ends there.
            const size_t at = b.at;
            if (at + length < area_.size() && same_bytes(area_.data() + at, text, length) &&
                area_[at + length] == 0) {
                return bucket;
            }
        }
        bucket = (bucket + 1) & mask;
    }
}

void TextTable::fail(TextTableFailure failure) {
    if (failure_ == TextTableFailure::none) failure_ = failure;
}

void TextTable::place_text(const uint8_t* text, size_t length) {
    text_at_.push_back(static_cast<uint32_t>(area_.size()));
    references_.push_back(next_reference_);
    // The text, its terminator and a pad byte at most.
    area_ready_.reach(area_.size() + length + 2);
    area_.insert(area_.end(), text, text + length);
    area_.push_back(0);
    stored_bytes_ += length + 1;
    next_reference_ += static_cast<uint32_t>(length + 1);
    // The text that carries the record's fill past its limit closes it; the next record
    // starts at an even offset of the area.
    if (next_reference_ % kTextRecordSpan > kTextRecordFill) {
        if (area_.size() % 2 != 0) {
            area_.push_back(0);
            ++next_reference_;
        }
        text_starts_.push_back(static_cast<uint32_t>(area_.size()));
        next_reference_ = next_reference_ - next_reference_ % kTextRecordSpan + kTextRecordSpan;
    }
}

std::string_view TextTable::text(size_t index) const {
    // Normalised texts hold no zero byte: the text runs to its terminator.
    const auto* start = reinterpret_cast<const char*>(area_.data()) + text_at_[index];
    return std::string_view(start);
}

std::span<const uint32_t> TextTable::references() const {
    if (!laid_out_) return {};
    return references_;
}

std::span<const uint8_t> TextTable::area() const {
    if (!laid_out_) return {};
    return area_;
}

std::span<const uint32_t> TextTable::text_starts() const {
    if (!laid_out_) return {};
    return text_starts_;
}

size_t normalise_text(std::string_view text, uint8_t* out) {
    const auto* in = reinterpret_cast<const uint8_t*>(text.data());
    const size_t length = text.size();
    size_t written = 0;
    bool ruby = false;
    size_t i = 0;
    while (i < length) {
        // Two-byte characters, the bulk of a text, in a loop of their own. A mapped
        // character takes one byte, any other keeps both. Worked out without a branch, since
        // the two alternate unpredictably in a text: the trail byte is stored either way (the
        // output never runs ahead of the input) and, after a mapped character, overwritten by
        // the next one.
        while (i + 1 < length) {
            const uint8_t lead_class = kByteClasses[in[i]];
            if (lead_class > kLeadOther) break;
            const uint8_t lead = in[i];
            const uint8_t trail = in[i + 1];
            const uint8_t one = kMappedRows[lead_class][trail];
            const unsigned kept = one == 0;  // 1 when the character keeps two bytes
            out[written] = static_cast<uint8_t>(one | (lead & (0u - kept)));
            out[written + 1] = trail;
            written += 1 + kept;
            i += 2;
        }
        if (i >= length) break;
        const uint8_t byte = in[i];
        switch (kByteClasses[byte]) {
            case kOpenRuby:
                ruby = true;
                ++i;
                break;
            case kCloseRuby:
                ruby = false;
                ++i;
                break;
            case kRubySeparator:
                if (ruby) {
                    // The reading is dropped up to and including the closing brace, looking
                    // at single bytes.
                    const void* close = std::memchr(in + i + 1, '}', length - i - 1);
                    i = close ? static_cast<size_t>(static_cast<const uint8_t*>(close) - in) + 1
                              : length;
                    ruby = false;
                } else {
                    out[written++] = byte;
                    ++i;
                }
                break;
            default:  // a plain byte, or a lead byte that ends the text
                out[written++] = byte;
                ++i;
                break;
        }
    }
    return written;
}

std::string normalise_text(std::string_view text) {
    std::string out(text.size(), '\0');
    out.resize(normalise_text(text, reinterpret_cast<uint8_t*>(out.data())));
    return out;
}

Refusal TextTable::admit(Refusal own) {
    if (failure_ != TextTableFailure::none) return Refusal::table_failed;
    if (registrations_ >= kRegistrationLimit) return Refusal::too_many_registrations;
    if (own != Refusal::none) return own;
    ++registrations_;
    return Refusal::none;
}

Registration register_text(TextTable& table, std::string_view text) {
    uint8_t normal[kMaxTextLength + 1];
    size_t length = 0;
    Refusal own = Refusal::too_long;
    if (text.size() <= kMaxTextLength) {
        length = text.empty() ? 0 : normalise_text(text, normal);
        // A text of nothing but ruby markup is as empty as an empty one: no index without a
        // text.
        own = length == 0 ? Refusal::empty : Refusal::none;
    }
    if (const Refusal refusal = table.admit(own); refusal != Refusal::none) return {0, refusal};

    const uint32_t hash = hash_text(normal, length);
    const size_t bucket = table.find_bucket(hash, normal, length);
    if (const uint16_t entry = table.buckets_[bucket].entry) {
        return {static_cast<int32_t>(entry - 1)};
    }

    if (table.laid_out_) {
        table.fail(TextTableFailure::changed);
        return {0, Refusal::table_failed};
    }
    if (table.text_count() >= kTextCapacity) {
        table.fail(TextTableFailure::too_many_texts);
        return {0, Refusal::table_failed};
    }
    // The area holds two leading zero bytes before the texts.
    if (table.stored_bytes_ + length + 1 > kTextAreaCapacity - 2) {
        table.fail(TextTableFailure::area_full);
        return {0, Refusal::table_failed};
    }
    const auto index = static_cast<uint32_t>(table.text_count());
    table.place_text(normal, length);
    const TextTable::Bucket stored{table.text_at_.back(), static_cast<uint16_t>(index + 1),
                                   hash_tag(hash)};
    if (2 * (table.text_count() + 1) > table.buckets_.size()) {
        grow(table.buckets_, table.area_);
        place(table.buckets_, hash, stored);
    } else {
        table.buckets_[bucket] = stored;
    }
    return {static_cast<int32_t>(index)};
}

namespace {

// The reference of an index; a refusal with no text stored yields the empty string at the
// start of the area.
uint32_t reference_of(const TextTable& table, int32_t index) {
    if (static_cast<size_t>(index) >= table.references().size()) return 0;
    return table.references()[static_cast<size_t>(index)];
}

}  // namespace

ReferenceLookup find_text_reference(TextTable& table, std::string_view text) {
    const Registration registered = register_text(table, text);
    return {reference_of(table, registered.index), registered.refusal};
}

ReferenceLookup repeat_text_reference(TextTable& table, Registration first) {
    const Refusal refusal = table.admit(first.refusal);
    return {reference_of(table, refusal == Refusal::none ? first.index : 0), refusal};
}

bool layout_texts(TextTable& table) {
    if (table.laid_out_) return !table.layout_failed_;
    table.laid_out_ = true;
    std::vector<uint8_t>& area = table.area_;
    if (area.size() % 2 != 0) area.push_back(0);
    if (area.size() > kTextAreaCapacity) {
        table.layout_failed_ = true;
        table.fail(TextTableFailure::area_full);
        return false;
    }
    if (table.text_starts_.size() > kMaxTextRecords) {
        table.layout_failed_ = true;
        table.fail(TextTableFailure::too_many_records);
        return false;
    }
    table.text_starts_.push_back(static_cast<uint32_t>(area.size()));
    return true;
}

PieceWalk collect_texts(PieceView piece, TextTable& table, ListTexts& lists, Refusals& refusals) {
    PieceWalk walk;
    walk.complete = walk_piece(piece, lists, [&](const Instruction& instruction) {
        for_each_text(instruction, [&](std::string_view text, size_t) {
            note_refusal(refusals, register_text(table, text).refusal);
        });
    });
    walk.failure = table.failure();
    return walk;
}

}  // namespace morvick
