#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "job/job_reporter.h"
#include "scenario/instruction_walk.h"

namespace morvick {

// Accepted registrations of one conversion, pass-1 texts and pass-3 lookups together.
inline constexpr int32_t kRegistrationLimit = 65536;
inline constexpr size_t kMaxTextLength = 255;
// Distinct texts: the indices 0 .. 65534.
inline constexpr size_t kTextCapacity = 65535;
inline constexpr size_t kTextAreaCapacity = 1048576;
// A text record is closed after the text that carries its fill past this many bytes.
inline constexpr uint32_t kTextRecordFill = 32768;
// The record starts and the end of the text area share 32 entries.
inline constexpr size_t kMaxTextRecords = 31;

inline constexpr std::string_view kTooManyPrintsText = "Print回数オーバー";
inline constexpr std::string_view kTextTooLongText = "文字列長オーバー";
inline constexpr std::string_view kEmptyTextText = "NULL文字列";

// The bit of a TextReference that opcode 8 sets for a marked text.
inline constexpr uint32_t kReferenceMark = 0x800000;

// Why the table can hold no more: the database would need more than it can address.
enum class TextTableFailure {
    none,
    too_many_texts,    // more distinct texts than indices
    area_full,         // the text area would pass its capacity
    too_many_records,  // more text records than record starts
    changed,           // a lookup met a text that the first pass never saw
};

// User-facing explanation of a failure; empty for none.
std::string_view failure_text(TextTableFailure failure);

// Every text of the scenario once, normalised, numbered in the order of first appearance,
// then laid out into text records. Texts are kept back to back; a hash table keyed by the
// normalised text finds the index of a text already stored.
struct TextTable {
    TextTable();

    int32_t registrations = 0;
    // Normalised texts in index order, each with its terminator.
    std::vector<uint8_t> pool;
    // Start of each index's text in the pool.
    std::vector<uint32_t> text_at;
    // Open addressing on the hash of the text, at most half full: the hash and index + 1
    // of a stored text, or entry 0 for a free bucket.
    struct Bucket {
        uint32_t hash = 0;
        uint32_t entry = 0;
    };
    std::vector<Bucket> buckets;
    // Filled by layout_texts: the TextReference of each index, the text area and the
    // starts of its n records followed by its end (n + 1 entries).
    std::vector<uint32_t> references;
    std::vector<uint8_t> area;
    std::vector<uint32_t> text_starts;
    bool laid_out = false;
    TextTableFailure failure = TextTableFailure::none;

    size_t text_count() const { return text_at.size(); }
    size_t record_count() const { return text_starts.empty() ? 0 : text_starts.size() - 1; }
    std::string_view text(size_t index) const;
};

// Writes the handheld form of text to out (at least text.size() bytes): the 131 mapped
// two-byte characters become one byte, ruby "{base|reading}" keeps its base. Returns the
// length written; the result is never longer than the text.
size_t normalise_text(std::string_view text, uint8_t* out);
std::string normalise_text(std::string_view text);

// Returns the index of the normalised text, storing it on its first appearance, or 0 after
// a refusal, which is shown with the reporter. Once the table has failed, returns 0.
int32_t register_text(TextTable& table, JobReporter& reporter, std::string_view text);

// Registers the text again and returns the TextReference of its index (mark bit clear).
uint32_t find_text_reference(TextTable& table, JobReporter& reporter, std::string_view text);

// Places the stored texts into the text area and gives each its reference. False (with
// the table's failure set) when the area or its record starts would overflow.
bool layout_texts(TextTable& table);

// The first-pass walker: registers the texts of opcodes 8, 25, 30, 37, 43 and 45. list_text
// is its buffer for the concatenated string lists. False when the piece is damaged.
bool collect_texts(PieceView piece, TextTable& table, JobReporter& reporter,
                   std::string& list_text);

}  // namespace morvick
