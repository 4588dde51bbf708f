/*
 * Checks the readable listing of a converted scenario database against what went into it. The
 * first test converts a generated sample archive, then walks source pieces and database records
 * side by side, so each text operand must resolve to the text of its source instruction. Table
 * checks cover operand sizes, label names and character mapping. The remaining tests build small
 * databases with scenario_file, some deliberately damaged, and search the listing for exact notes.
 * scenario_layout has to succeed before any record is listed, and one ScenarioTotals passed to
 * several list_code_record calls keeps adding up.
 */
#include "inspect/scenario_listing.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "scenario/convert_scenario.h"
#include "scenario/instruction_encoder.h"
#include "scenario/instruction_walk.h"
#include "scenario/scenario_database.h"
#include "scenario/text_table.h"
#include "support/sample_game/sample_scenario.h"
#include "support/testing/temp_folder.h"
#include "support/testing/test_run.h"

namespace morvick {
namespace {

// The complemented pieces of a sample archive, as the walkers see them.
std::vector<std::vector<uint8_t>> pieces_of(const SampleScenario& sample) {
    std::vector<std::vector<uint8_t>> pieces;
    // The table ends at its first negative entry, so reading k + 1 stays inside it whenever entry
    // k is not negative. The last piece has no following start and runs to the end of the archive:
    // starts 0, 40, -1 over 100 bytes give the pieces 0 to 40 and 40 to 100.
    for (size_t k = 0; sample.segment_table[k] >= 0; ++k) {
        const auto start = static_cast<size_t>(sample.segment_table[k]);
        const size_t end = sample.segment_table[k + 1] >= 0
                               ? static_cast<size_t>(sample.segment_table[k + 1])
                               : sample.bytes.size();
        std::vector<uint8_t> piece(sample.bytes.begin() + static_cast<ptrdiff_t>(start),
                                   sample.bytes.begin() + static_cast<ptrdiff_t>(end));
        // The operand of ~ is promoted to int, so the result has to be narrowed again: ~0xFE is
        // -255 as an int and 0x01 as a byte.
        for (uint8_t& byte : piece) byte = static_cast<uint8_t>(~byte);
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

// What the source says of each instruction that refers to a text: the text as it stands in
// the piece and whether it is marked, in instruction order.
struct SourceText {
    std::string text;
    bool marked = false;
};

struct SourcePiece {
    size_t instructions = 0;
    std::vector<SourceText> texts;
};

// Counts every instruction but keeps a text only for the two opcodes that refer to one. The
// strings are copied, since the result outlives the local list storage of the walk. A failed walk
// is reported through EXPECT_TRUE, and what was gathered up to then is still returned.
SourcePiece read_source(const std::vector<uint8_t>& piece) {
    SourcePiece source;
    const PieceView view{piece.data(), piece.size()};
    ListTexts lists;
    EXPECT_TRUE(walk_piece(view, lists, [&](const Instruction& in) {
        ++source.instructions;
        if (in.opcode == opcode_word(Opcode::text_list)) {
            source.texts.push_back({std::string(in.list_text), in.marked});
        } else if (in.opcode == opcode_word(Opcode::text)) {
            // A plain text has no mark of its own, so it is recorded as unmarked and its reference
            // in the database must have kReferenceMark clear.
            source.texts.push_back({std::string(in.strings[0]), false});
        }
    }));
    return source;
}

// The text without its ruby readings: "{base|reading}" keeps its base.
std::string without_ruby(const std::string& text) {
    // Traced on "{AB|cd}": the opening brace is dropped, A and B are copied, and at '|' the index
    // jumps to the closing brace, which the loop's own increment then passes. The result is "AB".
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        // Lead bytes of two-byte Shift-JIS characters. The pair is copied whole because a trail
        // byte may have the value of '{', '|' or '}': ポ is 0x83 0x7C, and its second byte taken
        // alone would look like the start of a reading.
        if ((byte >= 0x80 && byte <= 0x9F) || byte >= 0xE0) {
            out += text.substr(i, 2);
            ++i;
        } else if (text[i] == '|') {
            i = text.find('}', i);
        } else if (text[i] != '{' && text[i] != '}') {
            out += text[i];
        }
    }
    return out;
}

// Relies on conversion keeping the order of things: piece i becomes code record i, and the n-th
// text operand of the record belongs to the n-th text of the piece. No search is needed to pair
// them, and a lost or additional reference shows up as a mismatch.
TEST(ScenarioListing, EveryTextReferenceOfTheSampleResolvesToItsRegisteredText) {
    const SampleScenario sample = build_sample_scenario(3, 1);
    TempFolder folder;
    write_file_bytes(folder.file("sc.mip"), sample.bytes);
    TestRun run;
    run.settings.game_folder = folder.path() + "/";
    run.settings.output_folder = folder.path();
    ASSERT_EQ(convert_scenario_archive(run.context(), 1000, 0, sample.segment_table),
              ConversionOutcome::written);
    const PdbRead read = read_pdb_file(folder.file("qrv_sc.pdb"));
    ASSERT_TRUE(read.ok()) << read.problem;
    const PdbFile& database = read.file;

    // The text table of the conversion, made again by its first pass.
    const std::vector<std::vector<uint8_t>> pieces = pieces_of(sample);
    TextTable table;
    ListTexts lists;
    Refusals refusals;
    for (const std::vector<uint8_t>& piece : pieces) {
        collect_texts({piece.data(), piece.size()}, table, lists, refusals);
    }
    ASSERT_TRUE(layout_texts(table));
    // Turns the table round, from a reference to the index of its text, so that a value read from
    // a code record can be traced to the text it was registered for. It is filled after
    // layout_texts has succeeded over the texts of all pieces.
    std::map<uint32_t, size_t> index_of;
    for (size_t k = 0; k < table.text_count(); ++k) index_of[table.references()[k]] = k;

    const ScenarioLayout layout = scenario_layout(database);
    ASSERT_TRUE(layout.ok()) << layout.problem;
    ASSERT_EQ(layout.code_records, pieces.size());
    EXPECT_EQ(layout.text_records, table.record_count());

    ShiftJisToUtf8 converter;
    ASSERT_TRUE(converter.available());
    size_t references = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE("code record " + std::to_string(i));
        const SourcePiece source = read_source(pieces[i]);
        const CodeRecordWalk walk = walk_code_record(database.record_data(i));
        // The difference checked next is unsigned. A record with fewer instructions than its piece
        // would wrap to a huge number and fail as well, so only 0 and 1 pass.
        ASSERT_FALSE(walk.cut);
        // The record's pad byte reads as one more instruction.
        EXPECT_LE(walk.instructions.size() - source.instructions, 1u);
        // Runs through the texts of the whole piece, not of one instruction. The comparison after
        // the loop then catches source texts that no operand referred to.
        size_t t = 0;
        for (const CodeInstruction& in : walk.instructions) {
            for (uint8_t k = 0; k < in.operand_count; ++k) {
                if (in.operands[k].kind != OperandKind::text) continue;
                ASSERT_LT(t, source.texts.size());
                const SourceText& expected = source.texts[t++];
                const uint32_t value = in.operands[k].value;
                EXPECT_EQ((value & kReferenceMark) != 0, expected.marked);
                // The mark shares the operand with the reference and is no part of the table's
                // keys, so it is masked off for this search. look_up_text below gets the value
                // with its mark and must resolve it all the same.
                const auto found = index_of.find(value & ~kReferenceMark);
                ASSERT_NE(found, index_of.end());
                const TextLookup lookup = look_up_text(database, layout, value);
                ASSERT_EQ(lookup.status, TextStatus::found);
                EXPECT_EQ(lookup.text, table.text(found->second));
                EXPECT_EQ(lookup.text, normalise_text(expected.text));
                // The sample writes full-width forms only, which the listing shows again.
                EXPECT_EQ(handheld_text_to_utf8(converter, lookup.text),
                          converter.convert(without_ruby(expected.text)));
                ++references;
            }
        }
        EXPECT_EQ(t, source.texts.size());
    }
    // The checks above sit inside loops and would pass without a single reference; this makes sure
    // that they ran often.
    EXPECT_GT(references, 1000u);

    const ScenarioTotals totals = scenario_totals(database, layout);
    EXPECT_EQ(totals.references, references);
    EXPECT_EQ(totals.texts, table.text_count());
    EXPECT_EQ(totals.problems, 0u);
}

TEST(ScenarioListing, OperandLayoutsMatchTheEncodedSizes) {
    for (int opcode = 0; opcode < 256; ++opcode) {
        const OperandLayout layout = operand_layout(static_cast<uint8_t>(opcode));
        // Starts at 1 for the opcode byte itself. For op25, a text reference of three bytes
        // follows, which makes four in all.
        uint32_t size = 1;
        for (uint8_t k = 0; k < layout.count; ++k) size += layout.operands[k].bytes;
        EXPECT_EQ(size, layout_of(opcode).target_size) << opcode;
    }
}

TEST(ScenarioListing, LabelNamesOfTheLabelCodes) {
    size_t named = 0;
    for (int code = 0; code < 256; ++code) {
        const std::string_view name = label_name(static_cast<uint8_t>(code));
        if (name.empty()) continue;
        ++named;
        EXPECT_EQ(label_code(name), code) << name;
    }
    // Codes without a name are skipped above, so a name that went missing would go unnoticed
    // without this count.
    EXPECT_EQ(named, 27u);
    EXPECT_EQ(label_name(0x81), "me01");
    EXPECT_TRUE(label_name(0x1E).empty());
    EXPECT_TRUE(label_name(0xFF).empty());
}

// The mapped characters shown again are the characters they stand for.
TEST(ScenarioListing, MappedCharactersShowAsTheirFullForms) {
    ShiftJisToUtf8 converter;
    ASSERT_TRUE(converter.available());
    size_t mapped = 0;
    for (int lead : {0x81, 0x82, 0x83, 0x88}) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            // The casts are required, since a non-constant int may not narrow to char inside
            // braces.
            const std::string code = {static_cast<char>(lead), static_cast<char>(trail)};
            const std::string normal = normalise_text(code);
            if (normal.size() == 1) ++mapped;
            EXPECT_EQ(handheld_text_to_utf8(converter, normal), converter.convert(code))
                << std::hex << lead << trail;
        }
    }
    EXPECT_EQ(mapped, 131u);
    // One-byte and two-byte characters mix freely: 0xB6 alone is shown as か, while 0x8A 0xBF is
    // one Shift-JIS pair, 漢.
    EXPECT_EQ(handheld_text_to_utf8(converter, "\xB6\x8A\xBF"), "か漢");
    EXPECT_EQ(handheld_text_to_utf8(converter, "AB1"), "ＡＢ１");
    EXPECT_EQ(handheld_text_to_utf8(converter, "\xA0|"), "　|");
    // A byte that starts no character of code page 932 is shown, and the text goes on.
    EXPECT_EQ(handheld_text_to_utf8(converter, "\xB1\x81\x20\xB2"), "あ\\x81 い");
}

// A scenario database of the code records and texts given, laid out as the converter does.
PdbFile scenario_file(const std::vector<std::vector<uint8_t>>& code,
                      const std::vector<std::vector<uint8_t>>& texts) {
    // Each list of starts gets one entry more than there are records, the end of the area, so
    // record k lies between starts k and k + 1. Code records of 15, 9 and 12 bytes give 0, 15, 24,
    // 36.
    std::vector<uint8_t> code_area;
    std::vector<uint32_t> code_starts;
    for (const auto& record : code) {
        code_starts.push_back(static_cast<uint32_t>(code_area.size()));
        code_area.insert(code_area.end(), record.begin(), record.end());
    }
    code_starts.push_back(static_cast<uint32_t>(code_area.size()));
    std::vector<uint8_t> text_area;
    std::vector<uint32_t> text_starts;
    for (const auto& record : texts) {
        text_starts.push_back(static_cast<uint32_t>(text_area.size()));
        text_area.insert(text_area.end(), record.begin(), record.end());
    }
    text_starts.push_back(static_cast<uint32_t>(text_area.size()));
    std::vector<uint8_t> file =
        scenario_database_head({code_area, code_starts, text_area, text_starts});
    file.insert(file.end(), code_area.begin(), code_area.end());
    file.insert(file.end(), text_area.begin(), text_area.end());
    // Four zero bytes after the text area form the tail record, which scenario_layout expects
    // behind the text records.
    file.insert(file.end(), 4, 0);
    PdbRead read = parse_pdb(std::move(file));
    EXPECT_TRUE(read.ok()) << read.problem;
    // A member of a local object is not moved implicitly on return, so without std::move the file
    // would be copied.
    return std::move(read.file);
}

// Each code record holds its own kinds of damage, and the totals are carried along: 1 problem
// after the first record, 3 more after the second, 3 more after the third.
TEST(ScenarioListing, DamageIsFoundAndShown) {
    const PdbFile database = scenario_file(
        {
            // op25 to text 0:0002, op9 to its own start, op8 marked to 1:0000, op15 past the end
            {0x19, 0x00, 0x00, 0x02, 0x09, 0x00, 0x04, 0x08, 0x07, 0x81, 0x00, 0x00, 0x0F, 0x00,
             0x40},
            // op9 into the middle of an instruction, op25 inside a text, op8 cut off
            {0x09, 0x00, 0x01, 0x19, 0x00, 0x00, 0x03, 0x08, 0x01},
            // op25 to a text record that does not exist, past the end of one, unterminated
            {0x19, 0x05, 0x00, 0x02, 0x19, 0x00, 0x01, 0x00, 0x19, 0x01, 0x00, 0x04},
        },
        {{0, 0, 0xB1, 0xB2, 0}, {'a', 'b', 'c', 0, 'x', 'y'}});
    const ScenarioLayout layout = scenario_layout(database);
    ASSERT_TRUE(layout.ok()) << layout.problem;
    EXPECT_EQ(layout.code_records, 3u);
    EXPECT_EQ(layout.text_records, 2u);

    ShiftJisToUtf8 converter;
    ScenarioTotals totals;
    // The op8 bytes 08 07 81 00 00 are a plain value 7 and a reference whose first byte holds the
    // mark in its top bit and record 1 below it. The op9 at offset 4 jumps to itself, so its own
    // line carries the label L0004.
    const std::string first = list_code_record(database, layout, 0, converter, totals);
    EXPECT_NE(first.find("op25  text 0:0002 \"あい\""), std::string::npos) << first;
    EXPECT_NE(first.find("L0004:\n  0004  09 00 04 "), std::string::npos) << first;
    EXPECT_NE(first.find("op9   L0004\n"), std::string::npos) << first;
    EXPECT_NE(first.find("op8   7, text 1:0000 marked \"ａｂｃ\""), std::string::npos) << first;
    EXPECT_NE(first.find("op15  0x0040 <past the end of the record>"), std::string::npos) << first;
    EXPECT_EQ(totals.problems, 1u);

    // op9 occupies offsets 0 to 2, so target 1 falls inside it. Text 0:0003 is the second byte of
    // the text beginning at 2. The op8 at offset 7 has one byte left where its operands need four.
    const std::string second = list_code_record(database, layout, 1, converter, totals);
    EXPECT_NE(second.find("op9   L0001 <not an instruction start>"), std::string::npos) << second;
    EXPECT_NE(second.find("text 0:0003 <not where a text begins>"), std::string::npos) << second;
    EXPECT_NE(second.find("0007  <opcode 8 cut off by the end of the record>"), std::string::npos)
        << second;
    EXPECT_EQ(totals.problems, 4u);

    const std::string third = list_code_record(database, layout, 2, converter, totals);
    EXPECT_NE(third.find("text 5:0002 <no text record 5>"), std::string::npos) << third;
    EXPECT_NE(third.find("text 0:0100 <past the end of text record 0>"), std::string::npos)
        << third;
    EXPECT_NE(third.find("text 1:0004 <text without its terminator>"), std::string::npos) << third;
    EXPECT_EQ(totals.problems, 7u);

    // Text records are numbered on from the three code records, so record 4 is the second text
    // record. Its "abc" counts as a text, while "xy" reaches the end without a zero byte and sets
    // cut. That is the eighth problem in the totals, which also cover the text records.
    const TextRecordCount cut = count_texts(database.record_data(4));
    EXPECT_EQ(cut.texts, 1u);
    EXPECT_TRUE(cut.cut);
    EXPECT_EQ(scenario_totals(database, layout).problems, 8u);
}

TEST(ScenarioListing, RecordsAndTextsLongerThanTheConversionMakesAreProblems) {
    std::vector<uint8_t> long_text(300, 0xB1);
    // Two zero bytes in front place the text at offset 2, where the op25 of the second code record
    // points.
    long_text.insert(long_text.begin(), {0, 0});
    long_text.push_back(0);
    const PdbFile database = scenario_file(
        {std::vector<uint8_t>(kMaxCodeRecord + 2, 0x01), {0x19, 0x00, 0x00, 0x02}}, {long_text});
    const ScenarioLayout layout = scenario_layout(database);
    ASSERT_TRUE(layout.ok());
    ShiftJisToUtf8 converter;
    ScenarioTotals totals;
    const std::string first = list_code_record(database, layout, 0, converter, totals);
    EXPECT_NE(first.find("<longer than its jump targets can address: not listed>"),
              std::string::npos);
    EXPECT_EQ(totals.instructions, 0u);
    const std::string second = list_code_record(database, layout, 1, converter, totals);
    EXPECT_NE(second.find("text 0:0002 <a text longer than 255 bytes>"), std::string::npos)
        << second;
    EXPECT_EQ(totals.problems, 2u);
}

TEST(ScenarioListing, RecordsOutOfTheirOrderAreNotAScenarioLayout) {
    PdbFile database = scenario_file({{0x01}, {0x01}}, {{0, 0}});
    ASSERT_TRUE(scenario_layout(database).ok());
    // Record 1 now has the ID of the first text record and record 2 that of the second code
    // record, 0x34F301, which is what the problem names.
    std::swap(database.records[1].unique_id, database.records[2].unique_id);
    const ScenarioLayout swapped = scenario_layout(database);
    EXPECT_FALSE(swapped.ok());
    EXPECT_NE(swapped.problem.find("record 2 has the unique ID 0x34F301"), std::string::npos)
        << swapped.problem;
    database.records.resize(2);
    // After the cut only the two code records remain. Record 1 still carries the swapped ID and
    // gets its own back, so that the missing records are the only problem left to report.
    database.records[1].unique_id = 0x34F301;
    EXPECT_EQ(scenario_layout(database).problem, "no text records and no tail record");
}

}  // namespace
}  // namespace morvick
