/*
 * Turns the byte code of a scenario database into a text listing, a JSON document or bare counts.
 * scenario_layout first splits the records into code, text and tail, and the other steps index the
 * database by its counts. walk_code_record then cuts a code record into instructions by the
 * operand sizes in operand_layout, and review_code_record goes through them twice, once to find
 * where jumps land and once to review each operand. All three outputs run through that one review,
 * which adds to the caller's ScenarioTotals, so their counts agree. Damage is counted and
 * described in the output, and the review goes on with the next operand or record.
 */
#include "inspect/scenario_listing.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>

#include "inspect/text_format.h"
#include "scenario/instruction_encoder.h"
#include "scenario/scenario_database.h"
#include "scenario/text_table.h"

namespace morvick {

namespace {

// Templates that operand_layout hands out: the kind, the width in bytes, and a value that must
// start at 0 because read_instruction shifts the stored bytes into it.
constexpr CodeOperand kNumber8{OperandKind::number, 1, 0};
constexpr CodeOperand kNumber16{OperandKind::number, 2, 0};
constexpr CodeOperand kNumber24{OperandKind::number, 3, 0};
constexpr CodeOperand kJump{OperandKind::jump, 2, 0};
constexpr CodeOperand kLabel{OperandKind::label, 1, 0};
constexpr CodeOperand kText{OperandKind::text, 3, 0};

// The label names of the label table; their codes come from label_code.
constexpr std::array<std::string_view, 27> kLabelNames = {
    "CLEAR", "me01",  "me02",  "me03",  "me04",  "me05",  "gameCLEAR", "CL",    "NEXT",
    "f0101", "f0201", "f0202", "f0301", "f0401", "f0501", "f0502",     "f0601", "f0801",
    "f0802", "f1001", "f1002", "f1003", "f1201", "f1202", "f1301",     "f1302", "f1401"};

// Masks for a 24-bit text reference; neither covers the top bit, so a marked reference resolves
// like an unmarked one. For 0x020010 the record is 0x020000 >> 16 = 2 and the offset is 0x0010.
constexpr uint32_t kRecordBits = 0x7F0000;
constexpr uint32_t kOffsetBits = 0x00FFFF;

// j counts from the first record after the code records. The tail passes this test too, as its ID
// continues the numbering of the text records.
bool is_text_record_id(uint32_t id, size_t j) {
    return id == kTextRecordIdBase + j;
}

// The instruction at `at`, which lies inside the record; false when it is cut off.
bool read_instruction(std::span<const uint8_t> record, size_t at, CodeInstruction& out) {
    // The caller guarantees at < record.size(), so the opcode byte can be read unchecked. On
    // false, out is only partly filled and must not be used.
    out.offset = static_cast<uint32_t>(at);
    out.opcode = record[at];
    const OperandLayout layout = operand_layout(out.opcode);
    size_t next = at + 1;
    for (uint8_t k = 0; k < layout.count; ++k) {
        CodeOperand operand = layout.operands[k];
        // next never exceeds record.size(), so the subtraction cannot wrap around; comparing what
        // is left with the operand's width keeps the reads below inside the record.
        if (record.size() - next < operand.bytes) return false;
        // Operands are stored high byte first: the bytes 01 2C give 0x01 << 8 | 0x2C = 300.
        for (uint8_t b = 0; b < operand.bytes; ++b)
            operand.value = operand.value << 8 | record[next++];
        out.operands[k] = operand;
    }
    out.operand_count = layout.count;
    // The longest layout is three two-byte jumps, 7 bytes with the opcode, so the size fits the
    // narrow type.
    out.size = static_cast<uint8_t>(next - at);
    return true;
}

// A stored number, and when its top bit is set also what it is read as a signed value.
std::string number_text(const CodeOperand& operand) {
    // For two bytes top is 0x8000, so a stored 0xFFFE is 65534 - 65536 and the text reads "65534
    // (-2)". One-byte numbers are shown unsigned only, even from 128 up.
    const uint32_t top = 1u << (8 * operand.bytes - 1);
    if (operand.bytes < 2 || (operand.value & top) == 0) return std::to_string(operand.value);
    const auto negative = static_cast<int64_t>(operand.value) - 2 * static_cast<int64_t>(top);
    return format_text("%u (%lld)", operand.value, static_cast<long long>(negative));
}

// What the review of a code record writes when a listing is asked for: the text, or one JSON
// object per instruction.
struct Listing {
    // Exactly one of out and instructions is set by the callers here: out for the text listing,
    // instructions for JSON. The pointers are borrowed and must outlive the review. A null Listing
    // pointer in place of the whole struct means counting only.
    std::string* out;
    ShiftJisToUtf8* converter;
    JsonWriter* instructions = nullptr;
    // The record number put into JSON objects; the text listing takes its number from the index it
    // is called with and leaves this at 0.
    size_t record = 0;
};

// A listed text: quoted, control bytes shown as \xNN.
std::string quoted(ShiftJisToUtf8& converter, std::string_view text) {
    std::string shown = "\"";
    for (char c : handheld_text_to_utf8(converter, text)) {
        // The cast matters where char is signed: without it the bytes of a multi-byte UTF-8
        // character, 0x80 and up, would be negative and be escaped as control bytes.
        if (static_cast<uint8_t>(c) < 0x20) {
            shown += format_text("\\x%02X", static_cast<uint8_t>(c));
        } else {
            shown += c;
        }
    }
    return shown + "\"";
}

// Each message for a failed lookup is wrapped in < and >, because review_operand strips the first
// and last character for JSON. A new status must keep that form. The found status gives an empty
// text, which must not reach that stripping.
std::string text_problem(TextStatus status, uint32_t reference) {
    const uint32_t record = (reference & kRecordBits) >> 16;
    switch (status) {
        case TextStatus::no_record:
            return format_text("<no text record %u>", record);
        case TextStatus::past_end:
            return format_text("<past the end of text record %u>", record);
        case TextStatus::inside_text:
            return "<not where a text begins>";
        case TextStatus::unterminated:
            return "<text without its terminator>";
        case TextStatus::too_long:
            return "<a text longer than 255 bytes>";
        case TextStatus::found:
            break;
    }
    return "";
}

// A jump operand's object: where it goes, whether it lands on an instruction, and what is
// wrong with it.
void write_jump(JsonWriter* json, const CodeOperand& operand, const char* problem) {
    // A null problem means that the jump lands on an instruction, which is what the "lands" member
    // is derived from. Without a JSON writer there is nothing to do, so callers need not check.
    if (!json) return;
    json->begin_object();
    json->member("kind", "jump");
    json->member("target", operand.value);
    json->member("lands", problem == nullptr);
    if (problem) json->member("problem", problem);
    json->end_object();
}

// One operand in words; counts what it finds in totals. json, when given, receives the
// operand as an object.
std::string review_operand(const PdbFile& database, const ScenarioLayout& layout,
                           const CodeOperand& operand, const std::set<uint32_t>& starts,
                           size_t record_size, const Listing* listing, ScenarioTotals& totals,
                           JsonWriter* json = nullptr) {
    // The totals are updated whether or not there is a listing or a writer, so a counting run
    // gives the same numbers as a listing. With json set, each case writes one complete object
    // into the array the caller has open, and the returned words go unused.
    switch (operand.kind) {
        case OperandKind::number: {
            if (json) {
                json->begin_object();
                json->member("kind", "number");
                json->member("bytes", operand.bytes);
                json->member("value", operand.value);
                const uint32_t top = 1u << (8 * operand.bytes - 1);
                // Follows the same rule as number_text, so the "signed" member is there just when
                // the text listing shows a value in parentheses.
                if (operand.bytes >= 2 && (operand.value & top) != 0) {
                    json->member("signed", static_cast<int64_t>(operand.value) -
                                               2 * static_cast<int64_t>(top));
                }
                json->end_object();
            }
            return number_text(operand);
        }
        case OperandKind::jump: {
            ++totals.jumps;
            // A target equal to the record size is already outside, since offsets count from 0.
            // This is tested before the set of starts so that the two kinds of miss get different
            // messages.
            if (operand.value >= record_size) {
                ++totals.problems;
                write_jump(json, operand, "past the end of the record");
                return format_text("0x%04X <past the end of the record>", operand.value);
            }
            // The target is inside the record but in the middle of an instruction, or in one that
            // is cut off, as cut instructions are not among the starts. No line of the listing
            // carries this label.
            if (!starts.count(operand.value)) {
                ++totals.problems;
                write_jump(json, operand, "not an instruction start");
                return format_text("L%04X <not an instruction start>", operand.value);
            }
            write_jump(json, operand, nullptr);
            return format_text("L%04X", operand.value);
        }
        case OperandKind::label: {
            // The cast loses nothing, as a label operand is one byte wide.
            const std::string_view name = label_name(static_cast<uint8_t>(operand.value));
            if (json) {
                json->begin_object();
                json->member("kind", "label");
                json->member("code", operand.value);
                json->key("name");
                // An unlisted code gets an explicit null, so the "name" member is present in each
                // label object.
                if (name.empty()) {
                    json->value(nullptr);
                } else {
                    json->value(name);
                }
                json->end_object();
            }
            // Names missing from the table are encoded as 0xFF: an unlisted label, not damage.
            if (name.empty()) return format_text("label 0x%02X unlisted", operand.value);
            return format_text("label 0x%02X %.*s", operand.value, static_cast<int>(name.size()),
                               name.data());
        }
        case OperandKind::text: {
            ++totals.references;
            const bool marked = (operand.value & kReferenceMark) != 0;
            if (marked) ++totals.marked;
            std::string shown = format_text("text %u:%04X%s", (operand.value & kRecordBits) >> 16,
                                            operand.value & kOffsetBits, marked ? " marked" : "");
            // Looked up even when nothing is written, because a reference that misses has to be
            // counted as a problem.
            const TextLookup lookup = look_up_text(database, layout, operand.value);
            const bool found = lookup.status == TextStatus::found;
            if (json) {
                json->begin_object();
                json->member("kind", "text");
                json->member("record", (operand.value & kRecordBits) >> 16);
                json->member("offset", operand.value & kOffsetBits);
                json->member("marked", marked);
                json->key("text");
                // JSON gets the converted words without the quotes and \xNN escapes of quoted,
                // which belong to the text listing.
                if (found && listing) {
                    json->value(handheld_text_to_utf8(*listing->converter, lookup.text));
                } else {
                    json->value(nullptr);
                }
                if (!found) {
                    const std::string problem = text_problem(lookup.status, operand.value);
                    // Drops the surrounding angle brackets: "<not where a text begins>" becomes
                    // "not where a text begins".
                    json->member("problem", problem.substr(1, problem.size() - 2));  // no <>
                }
                json->end_object();
            }
            if (!found) {
                ++totals.problems;
                shown += ' ';
                shown += text_problem(lookup.status, operand.value);
                return shown;
            }
            // In a JSON run the text has already gone into the object, so converting it a second
            // time for the unused words is skipped.
            if (listing && !json) {
                // Appended piecewise: GCC 12 misreports " " + string with -Wrestrict.
                shown += ' ';
                shown += quoted(*listing->converter, lookup.text);
            }
            return shown;
        }
    }
    return "";
}

// The start of an instruction's object: where it is, its bytes, its opcode and the label of
// the jumps that land on it; its operands follow.
void begin_instruction(JsonWriter& json, size_t record_index, const CodeInstruction& in,
                       std::span<const uint8_t> record, bool landing) {
    // Leaves the object open on return: review_code_record adds the operands array and closes it.
    // The offset and size must come from a walk of this same record, as the bytes are read from it
    // unchecked.
    std::string bytes;
    for (uint8_t b = 0; b < in.size; ++b) {
        if (b > 0) bytes += ' ';
        bytes += format_text("%02X", record[in.offset + b]);
    }
    json.begin_object();
    json.member("record", record_index);
    json.member("offset", in.offset);
    json.member("opcode", in.opcode);
    json.member("bytes", bytes);
    json.key("label");
    if (landing) {
        json.value(format_text("L%04X", in.offset));
    } else {
        json.value(nullptr);
    }
}

std::string instruction_line(const CodeInstruction& in, std::span<const uint8_t> record,
                             const std::string& operands) {
    std::string bytes;
    // Each byte takes three characters with its space, so the longest instruction, 7 bytes,
    // exactly fills the 21-character column below and the opcodes stay aligned. The padding after
    // an opcode without operands is trimmed before the line is returned.
    for (uint8_t b = 0; b < in.size; ++b) bytes += format_text("%02X ", record[in.offset + b]);
    std::string line = format_text("  %04X  %-21sop%-4d", in.offset, bytes.c_str(), in.opcode);
    line += operands;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line + "\n";
}

// Handles one code record for every output. Since code records come first, i is both the code
// record number and the database record number.
void review_code_record(const PdbFile& database, const ScenarioLayout& layout, size_t i,
                        const Listing* listing, ScenarioTotals& totals) {
    const std::span<const uint8_t> record = database.record_data(i);
    std::string* out = listing ? listing->out : nullptr;
    JsonWriter* const json = listing ? listing->instructions : nullptr;
    if (out) {
        *out +=
            format_text("\n; code record %zu: database record %zu, file offset 0x%06X, %u bytes\n",
                        i, i, database.records[i].offset, database.records[i].size);
    }
    // Tests the size in the record list, not the length of the data, because keep_scenario_records
    // does not keep the data of a record this long. It counts as one problem and adds no
    // instructions or jumps.
    if (database.records[i].size > kMaxCodeRecord) {
        ++totals.problems;
        if (out) *out += "  <longer than its jump targets can address: not listed>\n";
        if (json) {
            json->begin_object();
            json->member("record", i);
            json->member("offset", 0);
            json->member("problem", "longer than its jump targets can address: not listed");
            json->end_object();
        }
        return;
    }
    const CodeRecordWalk walk = walk_code_record(record);
    totals.instructions += walk.instructions.size();
    std::set<uint32_t> starts;
    for (const CodeInstruction& in : walk.instructions) starts.insert(in.offset);
    // All jumps are gathered before anything is written, since a label stands above its target and
    // the jump may come later: a jump at 0x0010 back to 0x0004 needs L0004 written long before it
    // is reached. Only targets that are instruction starts are kept.
    std::set<uint32_t> landings;
    for (const CodeInstruction& in : walk.instructions) {
        for (uint8_t k = 0; k < in.operand_count; ++k) {
            const CodeOperand& operand = in.operands[k];
            if (operand.kind == OperandKind::jump && starts.count(operand.value)) {
                landings.insert(operand.value);
            }
        }
    }
    for (const CodeInstruction& in : walk.instructions) {
        std::string operands;
        if (json) {
            begin_instruction(*json, listing->record, in, record, landings.count(in.offset) > 0);
            json->key("operands");
            json->begin_array();
        }
        // Must run before the check of out below, as review_operand does the counting and fills
        // the JSON array too.
        for (uint8_t k = 0; k < in.operand_count; ++k) {
            if (k > 0) operands += ", ";
            operands += review_operand(database, layout, in.operands[k], starts, record.size(),
                                       listing, totals, json);
        }
        if (json) {
            json->end_array();
            json->end_object();
        }
        if (!out) continue;
        if (landings.count(in.offset)) *out += format_text("L%04X:\n", in.offset);
        // A final 0 byte reads as opcode 0 but may be mere padding; the bytes cannot tell which,
        // so the listing names both. It still counts as an instruction.
        if (in.opcode == 0 && in.offset + 1 == record.size()) {
            operands += "; or the pad byte that makes the record even";
        }
        *out += instruction_line(in, record, operands);
    }
    // The walk leaves the cut instruction out of its list, so it adds one problem but no
    // instruction, and its operands are not reviewed. It gets its own JSON object, with a problem
    // in place of bytes and operands.
    if (walk.cut) {
        ++totals.problems;
        if (json) {
            json->begin_object();
            json->member("record", listing->record);
            json->member("offset", walk.cut_at);
            json->member("opcode", record[walk.cut_at]);
            json->member("problem", "cut off by the end of the record");
            json->end_object();
        }
        if (out) {
            *out += format_text("  %04X  <opcode %u cut off by the end of the record>\n",
                                walk.cut_at, record[walk.cut_at]);
        }
    }
}

}  // namespace

// The walk takes each instruction's length from this table, so a wrong width here would shift the
// reading of everything after it in the record. An opcode that is not listed is one byte long. No
// layout may exceed three operands, the size of the array.
OperandLayout operand_layout(uint8_t opcode) {
    switch (opcode) {
        case 2:
            return {{kNumber16}, 1};
        case 3:
            return {{kNumber24}, 1};
        case 4:
            return {{kNumber8, kNumber16, kNumber16}, 3};
        case 5:
        case 6:
        case 18:
        case 22:
        case 23:
            return {{kNumber8}, 1};
        case 8:
            return {{kNumber8, kText}, 2};
        case 9:
        case 15:
        case 31:
        case 34:
            return {{kJump}, 1};
        case 13:
            return {{kNumber16, kNumber8}, 2};
        case 14:
            return {{kNumber8, kNumber8}, 2};
        case 25:
            return {{kText}, 1};
        case 26:
            return {{kJump, kJump, kJump}, 3};
        case 30:
        case 44:
            return {{kLabel, kNumber8}, 2};
        case 37:
            return {{kLabel}, 1};
        case 43:
        case 45:
            return {{kLabel, kLabel}, 2};
        default:
            return {};
    }
}

// The bytes 02 00 05 09 00 00 give opcode 2 with the number 5 at offset 0, then opcode 9 with a
// jump to 0 at offset 3. A record of just 09 00 gives no instruction and a cut at 0. An empty
// record gives neither.
CodeRecordWalk walk_code_record(std::span<const uint8_t> record) {
    CodeRecordWalk walk;
    size_t at = 0;
    while (at < record.size()) {
        CodeInstruction in;
        if (!read_instruction(record, at, in)) {
            walk.cut = true;
            walk.cut_at = static_cast<uint32_t>(at);
            break;
        }
        walk.instructions.push_back(in);
        // The size includes the opcode byte and so is at least 1, which makes the loop end.
        at += in.size;
    }
    return walk;
}

// Encodes each known name and compares, so the codes stay defined by label_code alone; if two
// names shared a code, the first in the table would win. The view points into the constant table
// and stays valid.
std::string_view label_name(uint8_t code) {
    for (std::string_view name : kLabelNames) {
        if (label_code(name) == code) return name;
    }
    return {};
}

// With five records of which two have code IDs, code_records is 2, text_records is 5 - 2 - 1 = 2,
// and the tail is record 4. When problem is set text_records stays 0, so check ok() before relying
// on the counts. A database with code records and only a tail is accepted.
ScenarioLayout scenario_layout(const PdbFile& database) {
    ScenarioLayout layout;
    const std::vector<PdbRecord>& records = database.records;
    size_t i = 0;
    while (i < records.size() && records[i].unique_id == kCodeRecordIdBase + i) ++i;
    layout.code_records = i;
    // The tail is checked here along with the text records, since it differs from them only by
    // being last.
    for (size_t j = 0; i + j < records.size(); ++j) {
        if (!is_text_record_id(records[i + j].unique_id, j)) {
            layout.problem = format_text(
                "record %zu has the unique ID 0x%06X; a scenario database has its code records "
                "from 0x%06X, then its text records and the tail from 0x%06X, in order",
                i + j, records[i + j].unique_id, kCodeRecordIdBase, kTextRecordIdBase);
            return layout;
        }
    }
    // Also guards the subtraction below, which would wrap around with nothing after the code
    // records, as in an empty database.
    if (i == records.size()) {
        layout.problem = "no text records and no tail record";
        return layout;
    }
    // The last record is the tail.
    layout.text_records = records.size() - i - 1;
    return layout;
}

// The first arguments are running ends, not lengths: with 2 code and 3 text records they are 2, 5
// and 6. Text records are kept at any size, while code records and the tail have a limit.
void keep_scenario_records(PdbReader& reader, const ScenarioLayout& layout) {
    reader.keep_records(layout.code_records, kMaxCodeRecord);
    reader.keep_records(layout.code_records + layout.text_records, SIZE_MAX);
    reader.keep_records(layout.code_records + layout.text_records + 1, kTailRecordSize);
}

// The checks build on each other: the record must exist before its data is fetched, and the offset
// must be inside it before the byte ahead is read. The resulting text is a view into the
// database's record data, valid only as long as that data is.
TextLookup look_up_text(const PdbFile& database, const ScenarioLayout& layout, uint32_t reference) {
    TextLookup lookup;
    const size_t j = (reference & kRecordBits) >> 16;
    const size_t offset = reference & kOffsetBits;
    if (j >= layout.text_records) {
        lookup.status = TextStatus::no_record;
        return lookup;
    }
    const std::span<const uint8_t> record = database.record_data(layout.code_records + j);
    if (offset >= record.size()) {
        lookup.status = TextStatus::past_end;
        return lookup;
    }
    // A text begins at offset 0 or right after a 0 byte. In "AB", 0, "C", 0 the offsets 0 and 3
    // are good, while 1 and 2 are inside the first text. An offset on a padding 0 that follows
    // another 0 finds an empty text.
    if (offset > 0 && record[offset - 1] != 0) {
        lookup.status = TextStatus::inside_text;
        return lookup;
    }
    const auto* begin = record.data() + offset;
    const auto* end = std::find(begin, record.data() + record.size(), uint8_t{0});
    if (end == record.data() + record.size()) {
        lookup.status = TextStatus::unterminated;
        return lookup;
    }
    const auto length = static_cast<size_t>(end - begin);
    if (length > kMaxTextLength) {
        lookup.status = TextStatus::too_long;
        return lookup;
    }
    lookup.text = std::string_view(reinterpret_cast<const char*>(begin), length);
    return lookup;
}

// A text is counted at its terminator, so runs of 0 bytes add nothing: "AB", 0, 0, "C", 0 holds
// two texts. Without the last 0 it would be one text with cut set, the unfinished one not being
// counted.
TextRecordCount count_texts(std::span<const uint8_t> record) {
    TextRecordCount count;
    bool inside = false;
    for (uint8_t byte : record) {
        if (byte != 0) {
            inside = true;
        } else if (inside) {
            ++count.texts;
            inside = false;
        }
    }
    count.cut = inside;
    return count;
}

std::string list_code_record(const PdbFile& database, const ScenarioLayout& layout, size_t i,
                             ShiftJisToUtf8& converter, ScenarioTotals& totals) {
    std::string out;
    // With no JSON writer in the listing, the review appends to out alone.
    const Listing listing{&out, &converter};
    review_code_record(database, layout, i, &listing, totals);
    return out;
}

// Without a tail record it gives an empty text, because scenario_layout already reports that.
std::string tail_problem(const PdbFile& database, const ScenarioLayout& layout) {
    const size_t i = layout.code_records + layout.text_records;
    if (i >= database.records.size()) return "";
    const std::span<const uint8_t> tail = database.record_data(i);
    // True for empty data as well, so the size checks below are needed to catch a tail that was
    // too long to be kept.
    const bool zeros = std::all_of(tail.begin(), tail.end(), [](uint8_t b) { return b == 0; });
    if (database.records[i].size == kTailRecordSize && tail.size() == kTailRecordSize && zeros)
        return "";
    return format_text("the tail record (record %zu, %u bytes) is not the four 0 bytes", i,
                       database.records[i].size);
}

// Callers leave this out when there are no problems; 0 would give the plural.
std::string damaged_code_text(size_t problems) {
    if (problems == 1) return "1 instruction, jump, text reference or text record is damaged";
    return std::to_string(problems) +
           " instructions, jumps, text references or text records are damaged";
}

// Instructions are written while the records are reviewed, which is why the totals and problems
// come after them: they are known only then. The caller must finish the writer.
ScenarioTotals write_scenario_json(const PdbFile& database, const ScenarioLayout& layout,
                                   const std::string& path, ShiftJisToUtf8& converter,
                                   JsonWriter& json) {
    json.begin_object();
    json.member("schema", kInspectSchema);
    json.member("file", path);
    json.member("name", field_text(database.header.name));
    json.member("code_records", layout.code_records);
    json.member("text_records", layout.text_records);
    json.key("instructions");
    json.begin_array();
    ScenarioTotals totals;
    // Stops early once the writer has failed, so the totals returned then cover only the records
    // reviewed so far.
    for (size_t i = 0; i < layout.code_records && !json.failed(); ++i) {
        const Listing listing{nullptr, &converter, &json, i};
        review_code_record(database, layout, i, &listing, totals);
    }
    json.end_array();
    // Has to come before the totals are written, as it adds the texts and any text record that
    // ends inside a text.
    add_text_record_counts(database, layout, totals);
    json.key("totals");
    json.begin_object();
    json.member("instructions", totals.instructions);
    json.member("jumps", totals.jumps);
    json.member("texts", totals.texts);
    json.member("text_references", totals.references);
    json.member("marked_references", totals.marked);
    json.member("damaged", totals.problems);
    json.end_object();
    json.key("problems");
    json.begin_array();
    if (totals.problems > 0) json.value(damaged_code_text(totals.problems));
    // A bad tail gets its own entry and is not part of the "damaged" count.
    if (const std::string tail = tail_problem(database, layout); !tail.empty()) json.value(tail);
    json.end_array();
    json.end_object();
    return totals;
}

// Builds the same document in memory; the totals are dropped, as they are also in the document.
std::string scenario_json(const PdbFile& database, const ScenarioLayout& layout,
                          const std::string& path, ShiftJisToUtf8& converter) {
    return json_text(
        [&](JsonWriter& json) { write_scenario_json(database, layout, path, converter, json); });
}

// Writes the same members as write_scenario_json, with null or an empty array for what is unknown,
// so a reader can treat both documents alike. Only "reason" is extra, and it is left out when
// empty.
void write_damaged_scenario_json(const std::string& path, const std::string& problem,
                                 const std::string& reason, JsonWriter& json) {
    json.begin_object();
    json.member("schema", kInspectSchema);
    json.member("file", path);
    json.member("name", nullptr);
    json.member("code_records", nullptr);
    json.member("text_records", nullptr);
    json.key("instructions");
    json.begin_array();
    json.end_array();
    json.member("totals", nullptr);
    json.key("problems");
    json.begin_array();
    json.value(problem);
    json.end_array();
    if (!reason.empty()) json.member("reason", reason);
    json.end_object();
}

void add_text_record_counts(const PdbFile& database, const ScenarioLayout& layout,
                            ScenarioTotals& totals) {
    // Text record j is database record code_records + j; the tail lies beyond this range and is
    // not counted.
    for (size_t j = 0; j < layout.text_records; ++j) {
        const TextRecordCount count = count_texts(database.record_data(layout.code_records + j));
        totals.texts += count.texts;
        if (count.cut) ++totals.problems;
    }
}

// Passing no listing makes the review count without writing or converting texts.
ScenarioTotals scenario_totals(const PdbFile& database, const ScenarioLayout& layout) {
    ScenarioTotals totals;
    for (size_t i = 0; i < layout.code_records; ++i) {
        review_code_record(database, layout, i, nullptr, totals);
    }
    add_text_record_counts(database, layout, totals);
    return totals;
}

}  // namespace morvick
