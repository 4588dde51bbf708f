#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/page_prefault.h"
#include "scenario/byte_code.h"
#include "scenario/instruction_walk.h"

namespace morvick {

// Accepted registrations of one conversion, pass-1 texts and pass-3 lookups together.
inline constexpr int32_t kRegistrationLimit = 65536;
inline constexpr size_t kMaxTextLength = 255;
// Distinct texts: the indices 0 .. 65534.
inline constexpr size_t kTextCapacity = 65535;
inline constexpr size_t kTextAreaCapacity = 1048576;

// Why the table can hold no more: the database would need more than it can address.
enum class TextTableFailure {
    none,
    too_many_texts,    // more distinct texts than indices
    area_full,         // the text area would pass its capacity
    too_many_records,  // more text records than record starts
    changed,           // a lookup met a text that the first pass never saw
};

// How a registration ended: the text's index, or why it was refused (the index is then 0).
enum class Refusal : uint8_t {
    none,
    table_failed,  // the table had failed, or failed now
    too_many_registrations,
    too_long,
    empty,
};

struct Registration {
    int32_t index = 0;
    Refusal refusal = Refusal::none;
};

// How a lookup ended: the TextReference of the text's index (mark bit clear), and why it was
// refused (the reference is then that of index 0).
struct ReferenceLookup {
    uint32_t reference = 0;
    Refusal refusal = Refusal::none;
};

// The refusals of the registrations of a walk, in the order they happened: the table shows
// nothing itself, the conversion tells each one.
using Refusals = std::vector<Refusal>;

// Adds a registration's refusal to a walk's: each refusal of a text is told on its own; a
// table that has failed is told once, by its failure, and no refusal is added for it.
inline void note_refusal(Refusals& refusals, Refusal refusal) {
    if (refusal != Refusal::none && refusal != Refusal::table_failed) refusals.push_back(refusal);
}

class TextTable;
Registration register_text(TextTable& table, std::string_view text);
ReferenceLookup repeat_text_reference(TextTable& table, Registration first);
bool layout_texts(TextTable& table);

// Every text of the scenario once, normalised, numbered in the order of first appearance
// and laid out into text records. A text is placed in the text area as it is stored: the
// layout follows the index order, so each text's TextReference and every record's close
// are known then, and layout_texts only ends the area. A hash table keyed by the normalised
// text finds the index of a text already stored. Once a registration or the layout has
// failed, the table refuses every further registration: its contents no longer describe a
// database that can be written. The buffers are reserved at their capacities, so that they
// never move and only the pages a conversion fills are touched.
class TextTable {
  public:
    TextTable();

    int32_t registrations() const { return registrations_; }
    size_t text_count() const { return text_at_.size(); }
    std::string_view text(size_t index) const;
    // The first failure met, or none.
    TextTableFailure failure() const { return failure_; }

    // Once layout_texts has run: the TextReference of each index, the text area and the
    // starts of its n records followed by its end (n + 1 entries). Empty before.
    bool laid_out() const { return laid_out_; }
    std::span<const uint32_t> references() const;
    std::span<const uint8_t> area() const;
    std::span<const uint32_t> text_starts() const;
    size_t record_count() const { return text_starts().empty() ? 0 : text_starts().size() - 1; }

  private:
    friend Registration register_text(TextTable&, std::string_view);
    friend ReferenceLookup repeat_text_reference(TextTable&, Registration);
    friend bool layout_texts(TextTable&);

    // Open addressing on the hash of the text, at most half full: where a stored text
    // starts in the area, its index + 1 and the high 16 bits of its hash, or entry 0 for a
    // free bucket. The text's start spares a lookup of it when the hashes match.
    struct Bucket {
        uint32_t at = 0;
        uint16_t entry = 0;
        uint16_t tag = 0;
    };
    size_t find_bucket(uint32_t hash, const uint8_t* text, size_t length) const;
    // The checks every registration makes, in their order, once it is known what the text
    // itself is refused for (too long, empty, or none): the table's failure, the limit of
    // registrations, then the text's own refusal. A registration they admit is counted.
    Refusal admit(Refusal own);
    // Appends a normalised text to the area and gives it the next reference.
    void place_text(const uint8_t* text, size_t length);
    void fail(TextTableFailure failure);

    int32_t registrations_ = 0;
    // The text area: two zero bytes, then the texts in index order, each with its
    // terminator, and a pad byte where a record closes at an odd offset.
    std::vector<uint8_t> area_;
    // The area's pages, faulted in ahead of the texts placed.
    PrefaultedPrefix area_ready_;
    // Bytes of the stored texts with their terminators, without the leading zeros and pads.
    size_t stored_bytes_ = 0;
    // Start of each index's text in the area, and its TextReference.
    std::vector<uint32_t> text_at_;
    std::vector<uint32_t> references_;
    // The reference the next text gets.
    uint32_t next_reference_ = 2;
    // Starts of the records so far; layout_texts adds the end of the area.
    std::vector<uint32_t> text_starts_;
    std::vector<Bucket> buckets_;
    bool laid_out_ = false;
    bool layout_failed_ = false;
    TextTableFailure failure_ = TextTableFailure::none;
};

// Writes the handheld form of text to out (at least text.size() bytes): the 131 mapped
// two-byte characters become one byte, ruby "{base|reading}" keeps its base. Returns the
// length written; the result is never longer than the text.
size_t normalise_text(std::string_view text, uint8_t* out);
std::string normalise_text(std::string_view text);

// register_text stores the normalised text on its first appearance and returns its index, or
// index 0 and the refusal; it shows nothing. Once the table has failed it refuses every text
// with Refusal::table_failed, which the conversion tells once, as the table's failure.

// Registers the text again and returns the TextReference of its index.
ReferenceLookup find_text_reference(TextTable& table, std::string_view text);

// repeat_text_reference gives what find_text_reference gives for a text whose registration
// before the layout ended as `first`, without the text: it counts the registration and
// returns the reference or the refusal just as the lookup of the same text would. (A text
// registered before the layout is found again, or refused again for the same reason unless
// the registrations have run out meanwhile.)

// layout_texts ends the text area: after it the references, the area and its record starts
// can be read. False (with the table's failure set) when the area or its record starts
// overflow. A second call gives the answer of the first.

// How a walker over one piece ended.
struct PieceWalk {
    bool complete = true;  // false: the walk stopped at a damaged instruction
    TextTableFailure failure = TextTableFailure::none;  // the table failed during the walk
};

// The first-pass walker: registers the texts that the opcode table names, a list's text
// included, in the order of for_each_text. `lists` is where it gathers list texts; the
// refusals are added to `refusals`.
PieceWalk collect_texts(PieceView piece, TextTable& table, ListTexts& lists, Refusals& refusals);

}  // namespace morvick
