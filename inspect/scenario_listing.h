#pragma once

// Reads the byte code of a scenario database back: its code records instruction by
// instruction, with jump targets, label codes and text references resolved against the
// text records.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "inspect/handheld_text.h"
#include "inspect/json_writer.h"
#include "inspect/pdb_reader.h"

namespace morvick {

inline constexpr std::string_view kScenarioType = "aSNX";

enum class OperandKind : uint8_t {
    number,  // a value as stored, 1 to 3 bytes
    jump,    // a 16-bit offset inside the code record
    label,   // a one-byte label code
    text,    // a 24-bit text reference: mark bit, text record, offset in it
};

struct CodeOperand {
    OperandKind kind = OperandKind::number;
    uint8_t bytes = 1;
    uint32_t value = 0;
};

// One instruction of a code record: its opcode byte and the operands that follow it.
struct CodeInstruction {
    uint32_t offset = 0;
    uint8_t opcode = 0;
    uint8_t size = 1;  // bytes, opcode byte included
    std::array<CodeOperand, 3> operands{};
    uint8_t operand_count = 0;
};

// The operands that follow an opcode byte, in order; every other opcode has none.
struct OperandLayout {
    std::array<CodeOperand, 3> operands{};
    uint8_t count = 0;
};
OperandLayout operand_layout(uint8_t opcode);

struct CodeRecordWalk {
    std::vector<CodeInstruction> instructions;
    bool cut = false;  // the last instruction runs past the end of the record
    uint32_t cut_at = 0;
};

// Walks a code record from its first byte to its end.
CodeRecordWalk walk_code_record(std::span<const uint8_t> record);

// The name of a label code, or an empty text for a code no label has.
std::string_view label_name(uint8_t code);

// Where the records of a scenario database are: the code records first, numbered by their
// unique IDs from 0x34F300, then the text records from 0x34F400, then the tail record.
struct ScenarioLayout {
    size_t code_records = 0;
    size_t text_records = 0;
    std::string problem;  // set when the records do not follow that order

    bool ok() const { return problem.empty(); }
};
ScenarioLayout scenario_layout(const PdbFile& database);

// Keeps what the listing reads of a database that a reader gives a record at a time: the code
// records (but those too long to be listed) and the text records; not the tail. Stops at a
// damage, which the reader's next step gives.
void keep_scenario_records(PdbReader& reader, const ScenarioLayout& layout);

enum class TextStatus {
    found,
    no_record,     // the reference names a text record the database does not have
    past_end,      // the offset lies past the end of its text record
    inside_text,   // the offset is not where a text begins
    unterminated,  // the text runs to the end of its record without a terminator
    too_long,      // longer than any text the conversion stores (kMaxTextLength)
};

struct TextLookup {
    TextStatus status = TextStatus::found;
    std::string_view text;  // the text's bytes without its terminator, when found
};

// The text that a reference (bits 16..22 the text record, 0..15 the offset; the mark bit is
// ignored) points to.
TextLookup look_up_text(const PdbFile& database, const ScenarioLayout& layout, uint32_t reference);

// The texts of one text record: zero-terminated runs, the zero bytes between them padding.
struct TextRecordCount {
    size_t texts = 0;
    bool cut = false;  // the record ends inside a text
};
TextRecordCount count_texts(std::span<const uint8_t> record);

struct ScenarioTotals {
    size_t instructions = 0;
    size_t texts = 0;       // texts stored in the text records
    size_t references = 0;  // text operands in the code records
    size_t marked = 0;      // of them with the mark bit
    size_t jumps = 0;
    size_t problems = 0;  // cut instructions and records, jumps and references that miss
};

// The listing of code record i: a heading, then each instruction with its offset, bytes,
// opcode and operands, labels where jumps land, texts in UTF-8. Adds what it met to totals.
// A record longer than its 16-bit jump targets can address (kMaxCodeRecord) is not walked:
// it is counted as a problem and its listing says so, which bounds the listing's size.
std::string list_code_record(const PdbFile& database, const ScenarioLayout& layout, size_t i,
                             ShiftJisToUtf8& converter, ScenarioTotals& totals);

// What is wrong with the tail record, which is four 0 bytes (kept by keep_scenario_records
// when it is no longer); empty when nothing is.
std::string tail_problem(const PdbFile& database, const ScenarioLayout& layout);

// "1 instruction, jump, text reference or text record is damaged", or the plural for more.
std::string damaged_code_text(size_t problems);

// The whole byte code as one JSON document, written as it goes (the caller finishes it): the
// database, then one object per instruction (its code record, offset, bytes, opcode, the label
// of the jumps that land on it, and its operands, a text's words in UTF-8), then the totals
// and the problems. Its shape is in docs/inspect.md. Gives the totals.
ScenarioTotals write_scenario_json(const PdbFile& database, const ScenarioLayout& layout,
                                   const std::string& path, ShiftJisToUtf8& converter,
                                   JsonWriter& json);
std::string scenario_json(const PdbFile& database, const ScenarioLayout& layout,
                          const std::string& path, ShiftJisToUtf8& converter);
// The document of a file that cannot be listed: its path, no records and no instructions, and
// what is wrong in problems (with the system's words in reason, when it said something).
void write_damaged_scenario_json(const std::string& path, const std::string& problem,
                                 const std::string& reason, JsonWriter& json);

// Adds the texts of the text records to totals, and a problem for each record that ends
// inside a text.
void add_text_record_counts(const PdbFile& database, const ScenarioLayout& layout,
                            ScenarioTotals& totals);

// The counts of the whole database, as the listing of every code record and the text
// records add them up.
ScenarioTotals scenario_totals(const PdbFile& database, const ScenarioLayout& layout);

}  // namespace morvick
