/*
 * Converts whole scenario archives in temporary folders and checks the outcome, the sequence of
 * progress, status and message calls, and the bytes of the database. The expected bytes come from
 * a second converter, PlainConversion, run on the same input, and check_scenario_file reads the
 * result back. Pass 1 registers the texts; passes 2 and 3 read the archive again, encode it and
 * look the texts up, so a refused text is normally reported twice. Some tests act in the middle of
 * a run through the reporter's on_call hook, to cancel or to replace the archive at an exact call.
 */
#include "scenario/convert_scenario.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "plain_conversion.h"
#include "scenario/instruction_walk.h"
#include "scenario/scenario_database.h"
#include "scenario/scenario_messages.h"
#include "scenario/segment_table.h"
#include "scenario_fixtures.h"
#include "scenario_reader.h"
#include "support/sample_game/sample_scenario.h"

namespace morvick {
namespace {

using testing::check_scenario_file;
using testing::PieceBuilder;
using testing::PlainConversion;
using testing::ScenarioFile;
using testing::TestJob;

// The plain conversion must be given the same table that convert_scenario uses by itself, or the
// two would cut the archive into different pieces.
const std::vector<int32_t> kGameTable(kScenarioSegmentTable.begin(), kScenarioSegmentTable.end());

std::string two_digits(size_t k) {
    // The cast matters: %d reads an int, while size_t may be wider.
    char text[8];
    std::snprintf(text, sizeof text, "%02d", static_cast<int>(k));
    return text;
}

// Every call of a conversion that is not cancelled and shows no message.
std::vector<std::string> finished_calls(int32_t share, int32_t base) {
    // The sequence is a progress and a status call for each of the 26 pieces, gone through twice,
    // with a status at the end of each round and one last progress at the full share.
    std::vector<std::string> calls;
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t k = 0; k < 26; ++k) {
            // Multiplied before it is divided, so that only the final result is rounded down. With
            // share 1000 the second round starts at 26 * 1000 / 52 = 500, where rounding first
            // would give 26 * 19 = 494.
            calls.push_back("progress " + std::to_string(base + (pass * 26 + k) * share / 52));
            calls.push_back("status " + two_digits(k));
        }
        calls.push_back(pass == 0 ? "status pass1 end" : "status pass2&3 end");
    }
    calls.push_back("progress " + std::to_string(base + share));
    return calls;
}

// The sample game, its stored bytes and the database the plain conversion makes of them.
struct SampleGame {
    SampleGame() {
        // The folder member is built before this body runs, so the archive can be written into it.
        // The bytes are read back from the file, so tests alter and compare exactly what the
        // converter reads.
        EXPECT_TRUE(write_sample_scenario(folder.file("sc.mip"), 1));
        stored = read_file_bytes(folder.file("sc.mip"));
    }
    TempFolder folder;
    std::vector<uint8_t> stored;
};

TEST(ConvertScenario, ConvertsTheSampleGame) {
    SampleGame game;
    // The first folder holds sc.mip and the second receives qrv_sc.pdb; here they are the same.
    TestJob test(game.folder.path(), game.folder.path());
    EXPECT_EQ(convert_scenario(test.context(), 1000, 0), ConversionOutcome::written);
    EXPECT_EQ(test.reporter.calls(), finished_calls(1000, 0));

    const std::vector<uint8_t> database = read_file_bytes(game.folder.file("qrv_sc.pdb"));
    ScenarioFile file;
    // An empty string means that the database read back soundly. This is an ASSERT because the
    // lines below index into the records it fills in.
    ASSERT_EQ(check_scenario_file(database, 26, file), "");
    // The sample is made to exercise every part of the format.
    EXPECT_GE(file.text_records, 3u);
    EXPECT_GT(file.jumps, 1000u);
    EXPECT_GT(file.references, 1000u);
    EXPECT_GT(file.marked, 100u);
    // Piece 20 gives no code, so its record is empty and starts where record 21 does.
    EXPECT_TRUE(file.records[20].empty());
    EXPECT_EQ(file.offsets[20], file.offsets[21]);

    PlainConversion plain;
    const testing::PlainResult expected = plain.run(game.stored, kGameTable);
    EXPECT_TRUE(expected.messages.empty());
    // Compared inside EXPECT_TRUE, so that a mismatch prints this sentence and not the bytes of
    // two databases.
    EXPECT_TRUE(database == expected.database) << "differs from the plain conversion";
}

TEST(ConvertScenario, ReportsWithinItsShare) {
    SampleGame game;
    for (int32_t share : {500, 1000}) {
        TestJob test(game.folder.path(), game.folder.path());
        EXPECT_EQ(convert_scenario(test.context(), share, 0), ConversionOutcome::written);
        EXPECT_EQ(test.reporter.calls(), finished_calls(share, 0)) << share;
    }
    // The first values of the whole-job scale, for the record.
    const std::vector<std::string> calls = finished_calls(1000, 0);
    // Progress and status alternate, so piece k of the first round reports at index 2k. Its 52
    // calls and the end status take indices 0 to 52, which puts the first progress of the second
    // round at 53.
    EXPECT_EQ(calls[2], "progress 19");
    EXPECT_EQ(calls[4], "progress 38");
    EXPECT_EQ(calls[53], "progress 500");
    EXPECT_EQ(calls[55], "progress 519");
    EXPECT_EQ(calls.back(), "progress 1000");
}

TEST(ConvertScenario, AMissingArchiveIsReportedOnce) {
    TempFolder folder;
    TestJob test(folder.path(), folder.path());
    // The message is the only call: the failure comes before any progress or status, and no
    // database file is created.
    EXPECT_EQ(convert_scenario(test.context(), 1000, 0), ConversionOutcome::archive_not_opened);
    EXPECT_EQ(test.reporter.calls(),
              std::vector<std::string>{"message morvick: sc.mipが開けませんでした"});
    EXPECT_FALSE(std::filesystem::exists(folder.file("qrv_sc.pdb")));
}

TEST(ConvertScenario, ACancelLeavesTheExistingDatabaseUntouched) {
    struct Case {
        const char* what;
        std::string cancel_at;          // the call after which the cancel is requested
        int occurrence;                 // which time that call is made
        std::vector<std::string> tail;  // the calls that follow it
    };
    // A cancel takes effect after the next progress call. Requested at the first "status 05", it
    // still lets piece 6 report 6 * 1000 / 52 = 115; pass 1 then ends, and the second round stops
    // after its own first value, 500. In the second round, piece 11 still reports 37 * 1000 / 52 =
    // 711. After the last piece no such call is left, and the closing "progress 1000" is never
    // made.
    const Case cases[] = {
        {"during pass 1",
         "status 05",
         1,
         {"progress 115", "status pass1 end", "progress 500", "status pass2&3 end"}},
        {"during passes 2 and 3", "status 10", 2, {"progress 711", "status pass2&3 end"}},
        {"after the last poll", "status 25", 2, {"status pass2&3 end"}},
        {"before the write decision", "status pass2&3 end", 1, {}},
    };
    SampleGame game;
    const std::vector<uint8_t> earlier = {'o', 'l', 'd'};
    for (const Case& c : cases) {
        // Written anew for each case, so that the comparison at the end of a case does not depend
        // on the one before.
        write_file_bytes(game.folder.file("qrv_sc.pdb"), earlier);
        TestJob test(game.folder.path(), game.folder.path());
        int seen = 0;
        test.reporter.on_call = [&](const std::string& call) {
            // Only matching calls are counted, as && skips the increment for the others. A status
            // such as "status 10" comes once in each round over the pieces, so occurrence 2 means
            // passes 2 and 3.
            if (call == c.cancel_at && ++seen == c.occurrence) test.stop.store(1);
        };
        EXPECT_EQ(convert_scenario(test.context(), 1000, 0), ConversionOutcome::cancelled)
            << c.what;
        const std::vector<std::string> calls = test.reporter.calls();
        // Finds the same call again in the recorded list. The bound is asserted before the tail is
        // taken, since at + 1 would lie past the end if the call had never come.
        size_t at = 0;
        for (int n = 0; at < calls.size(); ++at) {
            if (calls[at] == c.cancel_at && ++n == c.occurrence) break;
        }
        ASSERT_LT(at, calls.size()) << c.what;
        EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<long>(at) + 1, calls.end()),
                  c.tail)
            << c.what;
        EXPECT_EQ(read_file_bytes(game.folder.file("qrv_sc.pdb")), earlier) << c.what;
    }
}

// A damaged or unusual archive of a few pieces: the messages it shows, and whether a
// database follows (then it must equal the plain conversion's and read back soundly).
struct DamageCase {
    const char* what;
    std::vector<std::vector<uint8_t>> pieces;
    std::vector<std::string> messages;
    bool written;
};

std::vector<uint8_t> piece_of(const std::function<void(PieceBuilder&)>& build) {
    // Each piece begins with two sound instructions, so the damage added by build comes after code
    // that must still appear in the record.
    PieceBuilder p;
    p.op(Opcode::word_plus_one).word(1);
    p.op(Opcode::text_list).word(0).word(1).string("text").word(kMarkWord);
    build(p);
    return p.bytes;
}

std::string damaged(int k) {
    char text[64];
    std::snprintf(text, sizeof text, "sc.mipの%02d番のデータが壊れています", k);
    return text;
}

std::vector<DamageCase> damage_cases() {
    const std::vector<uint8_t> sound =
        piece_of([](PieceBuilder& p) { p.op(Opcode::jump_9).word(4); });
    // A refused text gives its message twice, once when pass 1 registers it and once when pass 3
    // looks it up, while damage to a piece is reported once. The cases without a database are
    // those that pass a limit.
    std::vector<DamageCase> cases;
    cases.push_back({"sound", {sound, sound}, {}, true});
    cases.push_back(
        {"unterminated string",
         {sound, piece_of([](PieceBuilder& p) { p.op(Opcode::text).word(0).raw("name"); })},
         {damaged(1)},
         true});
    cases.push_back({"operands past the end",
                     {piece_of([](PieceBuilder& p) {
                          // Two of the four words that this opcode takes.
                          p.op(Opcode::three_way_jump).words({4, 4});
                      }),
                      sound},
                     {damaged(0)},
                     true});
    cases.push_back({"cut opcode word",
                     {piece_of([](PieceBuilder& p) { p.raw("\x02\x00\x01"); })},
                     {damaged(0)},
                     true});
    cases.push_back({"huge string count",
                     {piece_of([](PieceBuilder& p) {
                         // The count promises far more strings than the piece holds, so the list
                         // runs into the end of the piece. That counts as damage, not as a text
                         // that is too long.
                         p.op(Opcode::text_list).word(0).word(0x7FFFFFFF).string("a").string("b");
                     })},
                     {damaged(0)},
                     true});
    // A count below zero is read as no strings at all, which leaves an empty text to refuse.
    cases.push_back(
        {"negative string count",
         {piece_of([](PieceBuilder& p) { p.op(Opcode::text_list).word(0).word(-5).word(1); })},
         {"NULL文字列", "NULL文字列"},
         true});
    cases.push_back({"a list longer than any text",
                     {piece_of([](PieceBuilder& p) {
                         // The three strings form one text of 2000 + 1 + 0 characters, while 255
                         // is the most a text may have.
                         p.op(Opcode::text_list)
                             .word(0)
                             .word(3)
                             .string(std::string(2000, 'x'))
                             .string("y")
                             .string("");
                     })},
                     {"文字列長オーバー", "文字列長オーバー"},
                     true});
    // Nothing stands before the bar, so the text comes out empty and is refused although the
    // string itself is not empty.
    cases.push_back(
        {"nothing but ruby",
         {piece_of([](PieceBuilder& p) { p.op(Opcode::text).word(0).string("{|ruby}"); })},
         {"NULL文字列", "NULL文字列"},
         true});
    // A piece with fewer than its four header bytes, or with none, holds no instructions; it gives
    // an empty record and no message.
    cases.push_back({"pieces shorter than their header", {{1, 2}, {}, sound}, {}, true});
    // The header and each bare instruction take 4 bytes, so the loop lands exactly on the
    // capacity, with 262144 / 4 - 1 = 65535 instructions. The first case copies the bytes before
    // one more instruction is added for the second.
    PieceBuilder full;  // a piece of exactly 256 KiB is still taken
    while (full.bytes.size() < kPieceCapacity) full.bare(7);
    cases.push_back({"a piece of the full buffer", {full.bytes}, {}, true});
    full.bare(7);
    cases.push_back({"a piece longer than the buffer",
                     {sound, full.bytes},
                     {"sc.mipの01番のデータが大きすぎます"},
                     false});
    // Opcode 26 takes 20 source bytes and 7 target bytes. The record is refused before its
    // texts are looked up: the refused text shows once, in pass 1.
    PieceBuilder long_code;
    long_code.op(Opcode::text).word(0).string(std::string(256, 'x'));
    // The header and the text take 4 + 265 bytes, which leaves room for 13093 jumps. At 7 bytes
    // each they need 91651, well past 65536, although the piece itself still fits its buffer.
    while (long_code.bytes.size() + 20 <= kPieceCapacity)
        long_code.op(Opcode::three_way_jump).words({4, 4, 4, 0});
    cases.push_back({"a code record past 64 KiB",
                     {sound, long_code.bytes},
                     {"文字列長オーバー", "sc.mipの01番の変換結果が64KBを超えます"},
                     false});
    std::vector<std::vector<uint8_t>> many_texts;
    // The counter i runs on through all four pieces and begins each text, so the 4000 texts differ
    // and none can share a stored copy. Each has 255 characters, the most that is accepted.
    for (size_t k = 0, i = 0; k < 4; ++k) {
        PieceBuilder p;
        for (int n = 0; n < 1000; ++n, ++i) {
            std::string text = std::to_string(i) + ":";
            text.resize(255, 'w');
            p.op(Opcode::label).string(text);
        }
        many_texts.push_back(p.bytes);
    }
    cases.push_back({"more text records than record starts",
                     many_texts,
                     {"文字列レコードが多すぎます"},
                     false});
    cases.push_back({"more pieces than record starts",
                     std::vector<std::vector<uint8_t>>(256, sound),
                     {"sc.mipのデータ数が多すぎます"},
                     false});
    return cases;
}

TEST(ConvertScenario, DamagedArchivesAreReportedAndNeverOverrun) {
    for (const DamageCase& c : damage_cases()) {
        TempFolder folder;
        // The table describes the archive just written, so it goes to convert_scenario_archive in
        // place of the fixed table for 26 pieces.
        const std::vector<int32_t> table = testing::write_archive(folder.path(), c.pieces);
        TestJob test(folder.path(), folder.path());
        const ConversionOutcome outcome = convert_scenario_archive(test.context(), 1000, 0, table);
        EXPECT_EQ(outcome,
                  c.written ? ConversionOutcome::written : ConversionOutcome::capacity_exceeded)
            << c.what;
        EXPECT_EQ(test.reporter.messages(), c.messages) << c.what;
        const bool written = std::filesystem::exists(folder.file("qrv_sc.pdb"));
        EXPECT_EQ(written, c.written) << c.what;
        // The file is compared only when it is both there and expected; the checks above have
        // already recorded any disagreement.
        if (!written || !c.written) continue;
        const std::vector<uint8_t> database = read_file_bytes(folder.file("qrv_sc.pdb"));
        ScenarioFile file;
        EXPECT_EQ(check_scenario_file(database, c.pieces.size(), file), "") << c.what;
        PlainConversion plain;
        const testing::PlainResult expected =
            plain.run(read_file_bytes(folder.file("sc.mip")), table);
        EXPECT_EQ(expected.messages, c.messages) << c.what;
        EXPECT_TRUE(database == expected.database) << c.what;
    }
}

TEST(ConvertScenario, ATruncatedArchiveIsWalkedAsFarAsItWasRead) {
    SampleGame game;
    // Cut inside piece 0, at a piece start, inside the last piece, and not at all short.
    for (size_t length : {size_t{0}, size_t{1000}, size_t{197275}, size_t{700001}, size_t{1368327},
                          size_t{1368330}, game.stored.size() - 1}) {
        TempFolder folder;
        const std::vector<uint8_t> stored(game.stored.begin(),
                                          game.stored.begin() + static_cast<long>(length));
        write_file_bytes(folder.file("sc.mip"), stored);
        TestJob test(folder.path(), folder.path());
        // Even an empty archive ends as written, with 26 records. What the cut did to a piece
        // shows in the messages, which must match those of the plain conversion.
        EXPECT_EQ(convert_scenario(test.context(), 1000, 0), ConversionOutcome::written) << length;
        const std::vector<uint8_t> database = read_file_bytes(folder.file("qrv_sc.pdb"));
        ScenarioFile file;
        EXPECT_EQ(check_scenario_file(database, 26, file), "") << length;
        PlainConversion plain;
        const testing::PlainResult expected = plain.run(stored, kGameTable);
        EXPECT_EQ(test.reporter.messages(), expected.messages) << length;
        EXPECT_TRUE(database == expected.database) << length;
    }
}

// The plain form of a stored archive, and back.
std::vector<uint8_t> complemented(std::vector<uint8_t> bytes) {
    // Flipping the bits twice gives the byte back, so one function serves both directions. The
    // operator works on int, hence the cast: 0x55 becomes 0xAA.
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(~byte);
    return bytes;
}

// The stored sample with the operand of the first opcode-2 instruction of piece k changed:
// the piece keeps its layout and texts, its code record changes.
std::vector<uint8_t> with_changed_operand(const std::vector<uint8_t>& stored, size_t k) {
    std::vector<uint8_t> plain = complemented(stored);
    const PieceRange range = piece_range(kGameTable, k, plain.size());
    const PieceView view{plain.data() + range.start, static_cast<size_t>(range.length)};
    // Zero stands for "not found yet". No operand can lie there, because the header and an opcode
    // word come before it.
    size_t operand = 0;
    ListTexts lists;
    walk_piece(view, lists, [&](const Instruction& in) {
        if (operand == 0 && in.opcode == opcode_word(Opcode::word_plus_one)) {
            // The instruction's offset counts from the start of its piece, so range.start is added
            // to index the whole archive, and kWordSize steps over the opcode word.
            operand = range.start + in.offset + kWordSize;
        }
    });
    EXPECT_NE(operand, 0u);
    // Changes the low byte of the operand, since words are stored lowest byte first: an operand of
    // 9 becomes 0x5C, and its code 0x000A becomes 0x005D.
    plain[operand] ^= 0x55;
    return complemented(plain);
}

// The stored sample ending where the last instruction of its last piece begins: the piece
// is shorter but not damaged.
std::vector<uint8_t> cut_before_last_instruction(const std::vector<uint8_t>& stored) {
    const std::vector<uint8_t> plain = complemented(stored);
    const PieceRange range = piece_range(kGameTable, 25, plain.size());
    const PieceView view{plain.data() + range.start, static_cast<size_t>(range.length)};
    size_t last = 0;
    ListTexts lists;
    // Overwritten at each instruction, so the offset of the last one visited stays.
    walk_piece(view, lists, [&](const Instruction& in) { last = in.offset; });
    EXPECT_GT(last, kFirstInstruction);
    // The complement keeps each byte in its place, so an offset found in the plain form can cut
    // the stored bytes.
    return std::vector<uint8_t>(stored.begin(),
                                stored.begin() + static_cast<long>(range.start + last));
}

TEST(ConvertScenario, AnArchiveThatChangesAfterPass1IsEncodedAsPasses2And3ReadIt) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows lets no one write an archive that the conversion holds open";
#endif
    SampleGame game;
    struct Case {
        const char* what;
        std::vector<uint8_t> second;
    };
    const Case cases[] = {
        {"unchanged", game.stored},
        {"an operand of piece 0", with_changed_operand(game.stored, 0)},
        {"an operand of piece 7", with_changed_operand(game.stored, 7)},
        {"the last piece cut at its last instruction", cut_before_last_instruction(game.stored)},
    };
    for (const Case& c : cases) {
        write_file_bytes(game.folder.file("sc.mip"), game.stored);
        TestJob test(game.folder.path(), game.folder.path());
        test.reporter.on_call = [&](const std::string& call) {
            // This call falls between the two readings, so pass 1 has read the first bytes and
            // passes 2 and 3 read the second.
            if (call == "status pass1 end") write_file_bytes(game.folder.file("sc.mip"), c.second);
        };
        EXPECT_EQ(convert_scenario(test.context(), 1000, 0), ConversionOutcome::written) << c.what;
        PlainConversion plain;
        // The plain conversion gets both versions, first the bytes for pass 1 and then those for
        // the later passes.
        const testing::PlainResult expected = plain.run(game.stored, c.second, kGameTable);
        EXPECT_EQ(test.reporter.messages(), expected.messages) << c.what;
        EXPECT_TRUE(read_file_bytes(game.folder.file("qrv_sc.pdb")) == expected.database) << c.what;
    }
}

TEST(ConvertScenario, TheRegistrationsRunOutDuringPass3) {
    // 45000 texts in pass 1 and their 45000 lookups in pass 3 pass the 65536 registrations
    // in pass 3, at the 20537th lookup: in piece 1, at its 5537th text. (15000 texts give a
    // code record of 60000 bytes.)
    std::vector<std::vector<uint8_t>> pieces;
    // A short text takes 10 source bytes, so 15000 of them stay below the 262144 of a piece. Using
    // little more than "t" and "u" keeps the stored texts few, so the number of registrations is
    // the limit that is met.
    for (size_t k = 0; k < 3; ++k) {
        PieceBuilder p;
        for (size_t i = 0; i < 15000; ++i) {
            if (k == 1 && i == 100) {
                p.op(Opcode::text).word(0).string(std::string(256, 'x'));  // too long, twice
            } else if (k == 2 && i == 100) {
                p.op(Opcode::text).word(0).string("{|ruby}");  // empty; in pass 3 past the limit
            } else {
                p.op(Opcode::text).word(0).string(i % 2 == 0 ? "t" : "u");
            }
        }
        pieces.push_back(p.bytes);
    }
    TempFolder folder;
    const std::vector<int32_t> table = testing::write_archive(folder.path(), pieces);
    TestJob test(folder.path(), folder.path());
    EXPECT_EQ(convert_scenario_archive(test.context(), 1000, 0, table), ConversionOutcome::written);
    PlainConversion plain;
    const testing::PlainResult expected = plain.run(read_file_bytes(folder.file("sc.mip")), table);
    // With the limit met at the 20537th lookup, some 24000 lookups remain, so 10000 is a loose
    // lower bound.
    ASSERT_GT(expected.messages.size(), 10000u);
    // Messages 0 and 1 are the two refusals of pass 1, so message 2 is the first of pass 3: the
    // long text of piece 1, looked up before the registrations run out.
    EXPECT_EQ(expected.messages[2], std::string(kTextTooLongText));
    EXPECT_EQ(expected.messages.back(), std::string(kTooManyPrintsText));
    EXPECT_TRUE(test.reporter.messages() == expected.messages);
    EXPECT_TRUE(read_file_bytes(folder.file("qrv_sc.pdb")) == expected.database);
}

TEST(ConvertScenario, AnOutputThatCannotBeWrittenIsReported) {
    SampleGame game;
    // Only the output folder is missing. The archive is found and read, and the failure to write
    // gives the single message.
    TestJob test(game.folder.path(), game.folder.file("no such folder"));
    EXPECT_EQ(convert_scenario(test.context(), 1000, 0), ConversionOutcome::output_not_written);
    EXPECT_EQ(test.reporter.messages(),
              std::vector<std::string>{std::string(kScenarioWriteFailedText)});
}

}  // namespace
}  // namespace morvick
