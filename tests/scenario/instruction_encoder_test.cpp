/*
 * Checks how a scenario piece, a header of 4 bytes followed by 32-bit opcodes and operands,
 * becomes a compact record of byte opcodes and short big-endian operands. Most tests build a piece
 * with PieceBuilder, run it through encode against a table of two known texts, and compare the
 * record byte by byte. Texts must be registered and laid out before a reference to them can be
 * written, so one test compares the two orders of doing that. Others cover jump targets, which go
 * through a map from piece offsets to record offsets, and input that is refused, cut short or too
 * large. A PieceEncoding can serve several pieces in turn, and its map must then hold the current
 * one only.
 */
#include "scenario/instruction_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario/scenario_messages.h"
#include "scenario_fixtures.h"

namespace morvick {
namespace {

using testing::PieceBuilder;

using Bytes = std::vector<uint8_t>;

// Spans have no equality operator, so their contents are copied into vectors that EXPECT_EQ can
// compare and print.
template <typename T>
std::vector<T> as_vector(std::span<const T> values) {
    return {values.begin(), values.end()};
}

// A text table holding "first" (reference 2) and "second" (reference 8), laid out.
void add_two_texts(TextTable& texts) {
    // The order fixes the references the tests expect: "first" lands at 2, and "second" 6 bytes
    // later at 8, five letters and one byte more.
    register_text(texts, "first");
    register_text(texts, "second");
    EXPECT_TRUE(layout_texts(texts));
}

// Passes 2 and 3 over one piece, with the table of add_two_texts; the record is the bytes
// the result's length names.
struct Encoded {
    // Cut to the result's length, pad byte included, so it can be compared whole with the expected
    // bytes.
    Bytes record;
    // Holds the offset map, the refusals and the text fields of the piece; a test may hand it to a
    // second encode_piece call to check reuse.
    PieceEncoding encoding;
    EncodeResult result;
    TextTable texts;
};

// Registers the two texts on each call, so a test that encodes a second piece with the same
// Encoded calls encode_piece directly. A max_length below the record's length leaves the text
// fields unfilled.
void encode(const PieceBuilder& piece, Encoded& e, size_t max_length = kMaxCodeRecord) {
    add_two_texts(e.texts);
    // Exactly the room the encoder asks for, so that a sanitiser catches a write past it.
    std::vector<uint8_t> out(record_room(piece.bytes.size()));
    e.result = encode_piece(piece.view(), e.encoding, e.texts, out, max_length);
    e.record.assign(out.begin(), out.begin() + static_cast<long>(e.result.length));
}

TEST(EncodePiece, EncodesEveryOpcodeAsItsTableSays) {
    struct Case {
        const char* what;
        std::function<void(PieceBuilder&)> instruction;
        Bytes code;
    };
    // Expected codes leave out the pad byte, which the loop below adds. Operands too wide for
    // their field lose their high bits: 0x1FF becomes 0xFF for opcode 5, and opcode 300 becomes
    // 0x2C.
    const Case cases[] = {
        {"2 with -1",
         [](PieceBuilder& p) { p.op(Opcode::word_plus_one).word(-1); },
         {0x02, 0x00, 0x00}},
        {"2 with 9",
         [](PieceBuilder& p) { p.op(Opcode::word_plus_one).word(9); },
         {0x02, 0x00, 0x0A}},
        {"3 with -2",
         [](PieceBuilder& p) { p.op(Opcode::long_word).word(-2); },
         {0x03, 0xFF, 0xFF, 0xFE}},
        {"3 with 258",
         [](PieceBuilder& p) { p.op(Opcode::long_word).word(258); },
         {0x03, 0x00, 0x01, 0x02}},
        {"4 with w3 -7",
         [](PieceBuilder& p) {
             // w1 keeps its low byte. w2 is stored plus one in 16 bits, so 0x1FFFF becomes 0x20000
             // and leaves 0. w3 is divided by 5 towards zero: -7 gives -1, stored as FF FF, where
             // rounding down would give -2.
             p.op(Opcode::word_triple).words({0x101, 0x1FFFF, -7});
         },
         {0x04, 0x01, 0x00, 0x00, 0xFF, 0xFF}},
        {"4 with w3 1000",
         [](PieceBuilder& p) {
             // The plain case of the same rule: 3 + 1 is 4, and 1000 / 5 is 200, or 0xC8.
             p.op(Opcode::word_triple).words({2, 3, 1000});
         },
         {0x04, 0x02, 0x00, 0x04, 0x00, 0xC8}},
        {"4 with w3 -4",
         [](PieceBuilder& p) {
             // -4 / 5 rounds towards zero and gives 0, not -1.
             p.op(Opcode::word_triple).words({2, 3, -4});
         },
         {0x04, 0x02, 0x00, 0x04, 0x00, 0x00}},
        {"5", [](PieceBuilder& p) { p.op(Opcode::byte_5).word(0x1FF); }, {0x05, 0xFF}},
        {"6", [](PieceBuilder& p) { p.op(Opcode::byte_6).word(-1); }, {0x06, 0xFF}},
        {"18", [](PieceBuilder& p) { p.op(Opcode::byte_18).word(3); }, {0x12, 0x03}},
        {"22", [](PieceBuilder& p) { p.op(Opcode::byte_22).word(4); }, {0x16, 0x04}},
        {"23", [](PieceBuilder& p) { p.op(Opcode::byte_23).word(5); }, {0x17, 0x05}},
        {"8 marked",
         [](PieceBuilder& p) {
             // The mark word after the strings is not stored as such; it sets the top bit of the
             // 3-byte reference, so reference 2 becomes 80 00 02.
             p.op(Opcode::text_list).word(7).word(1).string("first").word(kMarkWord);
         },
         {0x08, 0x07, 0x80, 0x00, 0x02}},
        {"8 unmarked",
         [](PieceBuilder& p) {
             // The strings of a list are joined before the lookup: "sec" and "ond" find "second"
             // at 8. Without a mark word the top bit stays clear.
             p.op(Opcode::text_list).word(7).word(2).string("sec").string("ond");
         },
         {0x08, 0x07, 0x00, 0x00, 0x08}},
        {"13",
         [](PieceBuilder& p) {
             p.op(Opcode::word_and_byte).words({0x1234, 0x156});
         },
         {0x0D, 0x12, 0x34, 0x56}},
        {"14",
         [](PieceBuilder& p) {
             p.op(Opcode::byte_pair).words({1, 0x102});
         },
         {0x0E, 0x01, 0x02}},
        {"17 drops its operands",
         [](PieceBuilder& p) {
             // The string and both words are read past but leave nothing in the record, so the
             // instruction shrinks to its opcode byte.
             p.op(Opcode::dropped_string).string("bg.bmp").words({1, 2});
         },
         {0x11}},
        {"25 drops its word",
         [](PieceBuilder& p) { p.op(Opcode::text).word(9).string("second"); },
         {0x19, 0x00, 0x00, 0x08}},
        {"30",
         [](PieceBuilder& p) { p.op(Opcode::label_and_byte_30).string("CLEAR").word(0x105); },
         {0x1E, 0x80, 0x05}},
        {"44",
         [](PieceBuilder& p) { p.op(Opcode::label_and_byte_44).string("f1202").word(7); },
         {0x2C, 0x1F, 0x07}},
        {"37 with a name in another case",
         [](PieceBuilder& p) { p.op(Opcode::label).string("clear"); },
         {0x25, 0xFF}},
        {"37 with a longer name",
         [](PieceBuilder& p) { p.op(Opcode::label).string("CLEAR "); },
         {0x25, 0xFF}},
        {"43",
         [](PieceBuilder& p) { p.op(Opcode::label_pair_43).string("me05").string("NEXT"); },
         {0x2B, 0x85, 0x02}},
        {"45",
         [](PieceBuilder& p) { p.op(Opcode::label_pair_45).string("f1401").string("gameCLEAR"); },
         {0x2D, 0x22, 0x00}},
        {"300", [](PieceBuilder& p) { p.bare(300); }, {0x2C}},
        {"0", [](PieceBuilder& p) { p.bare(0); }, {0x00}},
        {"1", [](PieceBuilder& p) { p.bare(1); }, {0x01}},
        {"46", [](PieceBuilder& p) { p.bare(46); }, {0x2E}},
        {"-1", [](PieceBuilder& p) { p.bare(-1); }, {0xFF}},
    };
    for (const Case& c : cases) {
        PieceBuilder piece;
        c.instruction(piece);
        Encoded e;
        encode(piece, e);
        Bytes expected = c.code;
        // length counts the pad byte and code_size does not: three bytes of code give a length of
        // 4 and a code_size of 3.
        if (expected.size() % 2 != 0) expected.push_back(0);  // the record's pad byte
        EXPECT_EQ(e.record, expected) << c.what;
        EXPECT_EQ(e.result.length, expected.size()) << c.what;
        EXPECT_EQ(e.result.code_size, c.code.size()) << c.what;
        EXPECT_TRUE(e.result.texts_filled) << c.what;
        EXPECT_TRUE(e.encoding.refusals.empty()) << c.what;
    }
}

// One instruction of the opcode, its operands made as its table row says.
PieceBuilder instruction_of(int32_t opcode) {
    // Takes a plain number and uses bare, so that it can also build opcodes outside the table,
    // such as -1.
    PieceBuilder piece;
    piece.bare(opcode);
    for (size_t i = 0; i < layout_of(opcode).source_count; ++i) {
        switch (layout_of(opcode).source[i]) {
            case Operand::word:
                // As a jump operand this names the first instruction of the piece, so rows that
                // hold a jump get a target that exists. Other rows take it as an ordinary number.
                piece.word(static_cast<int32_t>(kFirstInstruction));
                break;
            case Operand::string:
                piece.string("CL");
                break;
            case Operand::list:
                piece.word(1).string("first");
                break;
        }
    }
    return piece;
}

TEST(EncodePiece, WritesTheTargetSizeOfEveryTableRow) {
    // Both ends lie outside the table's indexes 0 to kOpcodeTableSize - 1, so layout_of and the
    // encoder are also held to agree on opcodes without a row.
    for (int32_t opcode = -1; opcode <= static_cast<int32_t>(kOpcodeTableSize); ++opcode) {
        const PieceBuilder piece = instruction_of(opcode);
        Encoded e;
        encode(piece, e);
        const size_t size = layout_of(opcode).target_size;
        EXPECT_EQ(e.result.code_size, size) << opcode;
        EXPECT_EQ(e.result.length, (size + 1) & ~size_t{1}) << opcode;
        ASSERT_GE(e.record.size(), 1u) << opcode;
        EXPECT_EQ(e.record[0], target_opcode(opcode)) << opcode;
        EXPECT_TRUE(e.result.walk.complete) << opcode;
    }
}

// Encoding with the text fields left open, its open texts then filled in from their
// registrations, gives what collect_texts and, after the layout, encoding with the fields
// filled give.
TEST(EncodePiece, TextFieldsLeftOpenThenFilledEqualCollectingThenEncoding) {
    PieceBuilder piece;
    for (int32_t opcode = -1; opcode <= static_cast<int32_t>(kOpcodeTableSize); ++opcode) {
        const PieceBuilder one = instruction_of(opcode);  // its header word dropped below
        // Copies the instruction without its own header, so that the whole range of opcodes runs
        // on in one piece behind a single header.
        piece.raw(std::string(one.bytes.begin() + kFirstInstruction, one.bytes.end()));
    }
    // 256 characters are one of the texts that get refused; a refusal has to come out the same on
    // both ways.
    piece.op(Opcode::text).word(1).string(std::string(256, 'x'));
    piece.op(Opcode::text_list).word(2).word(2).string("{|ruby}").string("").word(kMarkWord);
    // The joined parts spell "first", which the lists built by instruction_of already hold, so the
    // same text is met more than once.
    piece.op(Opcode::text_list).word(3).word(2).string("fir").string("st").word(kMarkWord);
    piece.op(Opcode::jump_9).word(piece.here() + 8);
    piece.op(Opcode::label_pair_43).string("NEXT").string("first");

    TextTable collected;
    ListTexts lists;
    Refusals collect_refusals;
    // The first way: one walk registers the texts, the layout gives them their references, and a
    // second walk encodes with the references at hand.
    ASSERT_TRUE(collect_texts(piece.view(), collected, lists, collect_refusals).complete);
    ASSERT_TRUE(layout_texts(collected));
    PieceEncoding encoding;
    Bytes encoded(record_room(piece.bytes.size()));
    const EncodeResult two_walks = encode_piece(piece.view(), encoding, collected, encoded);
    encoded.resize(two_walks.length);
    // Appends the encoding pass's refusals to those of the collecting pass, giving the order in
    // which the second way is expected to report them.
    collect_refusals.insert(collect_refusals.end(), encoding.refusals.begin(),
                            encoding.refusals.end());
    // The same PieceEncoding serves the second way, whose refusals must be compared on their own.
    encoding.refusals.clear();

    TextTable registered;
    Bytes record(record_room(piece.bytes.size()));
    // The second way: this walk registers the texts and writes the rest of the record, while the
    // table has no layout yet. The places left open are listed in encoding.texts.
    const EncodeResult one_walk =
        encode_piece_with_open_texts(piece.view(), encoding, registered, record);
    EXPECT_TRUE(one_walk.walk.complete);
    EXPECT_FALSE(one_walk.texts_filled);
    EXPECT_EQ(one_walk.length, two_walks.length);
    EXPECT_EQ(registered.registrations(), 11);  // two refusals among the 13 texts
    // The layout has to come after the last registration and before the loop below, which writes
    // references into the laid out text area.
    ASSERT_TRUE(layout_texts(registered));
    EXPECT_EQ(as_vector(registered.area()), as_vector(collected.area()));
    for (const TextField& field : encoding.texts) {
        const ReferenceLookup lookup = repeat_text_reference(registered, field.first);
        // A text refused at registration is refused again here, just as the first way refuses it
        // once per walk. That keeps both lists equal: two texts in two passes make 4.
        note_refusal(encoding.refusals, lookup.refusal);
        put_text_reference(record.data() + field.at, lookup.reference, field.marked);
    }
    // Cut only after the fields are filled, since field.at is an offset into the record.
    record.resize(one_walk.length);
    EXPECT_EQ(record, encoded);
    // Both ways refuse the same texts, in the same order, in each pass.
    EXPECT_EQ(encoding.refusals, collect_refusals);
    EXPECT_EQ(collect_refusals.size(), 4u);
    // Looking up a text counts as a registration too, so the totals agree only if both ways looked
    // up the same number of accepted texts.
    EXPECT_EQ(registered.registrations(), collected.registrations());
}

TEST(EncodePiece, EveryLabelHasItsCode) {
    // Names match whole and by case, so "CL" and "CLEAR" have codes of their own while "C" and
    // "next" have none. Code 0x00 belongs to "gameCLEAR", which is why an unknown name reads 0xFF.
    // The codes have a hole: 0x1E follows "f1201" but stands for no name here.
    const std::pair<const char*, uint8_t> labels[] = {
        {"CLEAR", 0x80},
        {"me01", 0x81},
        {"me02", 0x82},
        {"me03", 0x83},
        {"me04", 0x84},
        {"me05", 0x85},
        {"gameCLEAR", 0x00},
        {"CL", 0x01},
        {"NEXT", 0x02},
        {"f0101", 0x10},
        {"f0201", 0x11},
        {"f0202", 0x12},
        {"f0301", 0x13},
        {"f0401", 0x14},
        {"f0501", 0x15},
        {"f0502", 0x16},
        {"f0601", 0x17},
        {"f0801", 0x18},
        {"f0802", 0x19},
        {"f1001", 0x1A},
        {"f1002", 0x1B},
        {"f1003", 0x1C},
        {"f1201", 0x1D},
        {"f1202", 0x1F},
        {"f1301", 0x20},
        {"f1302", 0x21},
        {"f1401", 0x22},
        {"", 0xFF},
        {"C", 0xFF},
        {"CLEARX", 0xFF},
        {"f1501", 0xFF},
        {"next", 0xFF},
        // Past eight bytes and past sixteen: the name's ninth byte and length count.
        {"gameCLEA", 0xFF},
        {"gameCLEAS", 0xFF},
        {"gameCLEARgameCLEAR", 0xFF},
    };
    for (const auto& [name, code] : labels) EXPECT_EQ(label_code(name), code) << name;
}

TEST(EncodePiece, JumpsPointIntoTheRecordOfTheirPiece) {
    PieceBuilder piece;
    const int32_t first = piece.here();    // 4: record offset 0
    // The first instruction has record offset 0, the same value an unknown target gets, so this
    // result alone does not show that the target was found.
    piece.op(Opcode::jump_9).word(first);  // 03 bytes
    const int32_t second = piece.here();   // record offset 3
    piece.op(Opcode::word_plus_one).word(0);
    const int32_t third = piece.here();  // record offset 6
    piece.op(Opcode::jump_15).word(0);   // patched below to jump forward to `last`
    // The operand sits 4 bytes behind its opcode. Its target lies further on and is unknown until
    // the rest of the piece is built.
    const int32_t patch = third + 4;
    piece.op(Opcode::jump_31).word(-1);
    piece.op(Opcode::jump_34).word(first + 1);  // inside an instruction
    const int32_t last = piece.here();          // record offset 6 + 3 + 3 + 3 = 15
    // Four source words go in, but the 7 bytes of code hold three 16-bit targets; the last word is
    // dropped.
    piece.op(Opcode::three_way_jump).words({second, 1 << 20, 0, 5});
    const int32_t end = piece.here() + 8;
    piece.op(Opcode::jump_9).word(end);  // the end of the piece: names nothing
    // Overwrites the placeholder operand lowest byte first, the order of words in a piece. Here
    // `last` is 44, so the bytes become 2C 00 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
        piece.bytes[static_cast<size_t>(patch) + shift / 8] = static_cast<uint8_t>(last >> shift);
    }
    Encoded e;
    encode(piece, e);
    const Bytes expected = {
        0x09, 0x00, 0x00,                          // 9 -> the first instruction
        0x02, 0x00, 0x01,                          //
        0x0F, 0x00, 0x0F,                          // 15 -> forward to offset 15
        0x1F, 0x00, 0x00,                          // 31 -> -1
        0x22, 0x00, 0x00,                          // 34 -> inside an instruction
        0x1A, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,  // 26 -> back, outside, the header
        0x09, 0x00, 0x00,                          // 9 -> past the end
        0x00,                                      // pad byte
    };
    EXPECT_EQ(e.record, expected);
    // The map gives the forward target directly: piece offset 44 is record offset 15.
    EXPECT_EQ(e.encoding.map.at(static_cast<size_t>(last)), 15);
}

TEST(EncodePiece, JumpTargetTurnsUnknownOffsetsIntoZero) {
    OffsetMap map;
    map.start_piece(24);
    // Starts at every place in a group of four offsets; an instruction at record offset
    // 65535 keeps the 16 bits that read as no instruction.
    const std::pair<size_t, uint16_t> starts[] = {{4, 2}, {9, 0xFFFF}, {14, 7}, {19, 9}};
    // The offsets leave remainders 0, 1, 2 and 3 when divided by four, so a start is tested at
    // each place within a group.
    for (const auto& [offset, target] : starts) map.place(offset, target);
    std::vector<uint16_t> targets;
    for (int32_t operand = 0; operand < 24; ++operand) {
        targets.push_back(jump_target(map, operand));
    }
    // Offset 9 stays 0 although a start was placed there, because its target 0xFFFF is the value
    // that means no instruction.
    std::vector<uint16_t> expected(24, 0);
    expected[4] = 2;
    expected[14] = 7;
    expected[19] = 9;
    EXPECT_EQ(targets, expected);
    // 24 is the first offset past the piece; the others are far past it or negative. None may read
    // outside the map.
    for (int32_t operand : {24, 100, -1, 1 << 30}) EXPECT_EQ(jump_target(map, operand), 0);
    // The next piece's map knows none of the last one's starts, and nothing past its end.
    map.start_piece(16);
    map.place(5, 3);
    EXPECT_EQ(jump_target(map, 5), 3);
    // 4 and 14 lie inside the new 16-byte piece and must have been forgotten; 19 now lies past its
    // end.
    for (int32_t operand : {4, 14, 19}) EXPECT_EQ(jump_target(map, operand), 0) << operand;
}

TEST(EncodePiece, RefusedTextsEncodeTheFirstText) {
    PieceBuilder piece;
    piece.op(Opcode::text).word(0).string(std::string(256, 'x'));
    piece.op(Opcode::text_list).word(0).word(0);
    Encoded e;
    encode(piece, e);
    // Both refused texts get reference 2, that of "first", so the record keeps its shape. The code
    // is 4 + 5 = 9 bytes, and the last zero is the pad.
    EXPECT_EQ(e.record, (Bytes{0x19, 0x00, 0x00, 0x02, 0x08, 0x00, 0x00, 0x00, 0x02, 0x00}));
    EXPECT_EQ(e.encoding.refusals, (Refusals{Refusal::too_long, Refusal::empty}));
}

TEST(EncodePiece, EmptyPiecesGiveEmptyRecords) {
    // Instructions begin at offset 4, so none of these lengths has room for one. Even a piece
    // shorter than its header counts as completely walked.
    for (size_t length : {0, 2, 4}) {
        std::vector<uint8_t> bytes(length, 0);
        PieceEncoding encoding;
        TextTable texts;
        ASSERT_TRUE(layout_texts(texts));
        // The 0xAA filling shows below that nothing is written for a piece without instructions,
        // not even a pad byte.
        Bytes record(record_room(length), 0xAA);
        const EncodeResult result =
            encode_piece({bytes.data(), bytes.size()}, encoding, texts, record);
        EXPECT_EQ(result.code_size, 0u);
        EXPECT_EQ(result.length, 0u);
        EXPECT_TRUE(result.walk.complete);
        EXPECT_EQ(record, Bytes(record_room(length), 0xAA));
    }
}

TEST(EncodePiece, ARecordPastItsLimitLooksNoTextUp) {
    PieceBuilder piece;
    piece.op(Opcode::text).word(0).string(std::string(256, 'x'));  // refused when looked up
    piece.op(Opcode::jump_9).word(kFirstInstruction);
    piece.op(Opcode::text_list).word(0).word(1).string("second").word(kMarkWord);
    const Bytes code = {0x19, 0x00, 0x00, 0x02, 0x09, 0x00, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08};
    // The limit is inclusive: 12 bytes of code fit a limit of 12 but not one of 10.
    for (size_t max_length : {size_t{0}, code.size() - 2, code.size()}) {
        Encoded e;
        encode(piece, e, max_length);
        const bool fits = max_length >= code.size();
        EXPECT_EQ(e.result.texts_filled, fits) << max_length;
        // The full length is reported even past the limit, so a caller can see how long the record
        // would have been.
        EXPECT_EQ(e.result.length, code.size()) << max_length;
        // The helper registers two texts. Only a record that fits looks up its own: "second" makes
        // the count 3, and the refused text adds nothing.
        EXPECT_EQ(e.texts.registrations(), fits ? 3 : 2) << max_length;
        EXPECT_EQ(e.encoding.refusals, fits ? Refusals{Refusal::too_long} : Refusals{})
            << max_length;
        if (fits) {
            EXPECT_EQ(e.record, code);
        }
    }
}

TEST(EncodePiece, RefusesWhatItHasNoRoomFor) {
    PieceBuilder piece;
    piece.op(Opcode::word_plus_one).word(1);
    PieceEncoding encoding;
    TextTable texts;
    ASSERT_TRUE(layout_texts(texts));
    // One byte less than record_room is enough for a refusal with length 0, however few bytes the
    // code itself would take.
    Bytes short_out(record_room(piece.bytes.size()) - 1);
    const EncodeResult cramped = encode_piece(piece.view(), encoding, texts, short_out);
    EXPECT_FALSE(cramped.walk.complete);
    EXPECT_EQ(cramped.length, 0u);

    std::vector<uint8_t> huge(kPieceCapacity + 1, 0);
    // The output has all the room asked for, so the piece's size alone causes the refusal.
    Bytes out(record_room(huge.size()));
    const EncodeResult too_long = encode_piece({huge.data(), huge.size()}, encoding, texts, out);
    EXPECT_FALSE(too_long.walk.complete);
    EXPECT_EQ(too_long.length, 0u);
}

TEST(EncodePiece, ADamagedPieceKeepsTheInstructionsBeforeTheDamage) {
    PieceBuilder piece;
    piece.op(Opcode::word_plus_one).word(1);
    // The name is put in raw, without what string() would add, so the piece ends inside its last
    // instruction. That instruction leaves no bytes, not even its opcode.
    piece.op(Opcode::label).raw("CLEAR");
    Encoded e;
    encode(piece, e);
    EXPECT_FALSE(e.result.walk.complete);
    EXPECT_EQ(e.record, (Bytes{0x02, 0x00, 0x02, 0x00}));
    EXPECT_EQ(e.result.code_size, 3u);
}

TEST(EncodePiece, MapsOnlyInstructionStartsOfTheCurrentPiece) {
    Encoded e;
    PieceBuilder longer;
    longer.bare(7).bare(7).bare(7).bare(7);
    encode(longer, e);
    PieceBuilder piece;
    piece.op(Opcode::word_triple).words({1, 2, 3});
    piece.op(Opcode::text_list).word(0).word(1).string("a").word(kMarkWord);
    piece.bare(0);
    std::vector<uint8_t> out(record_room(piece.bytes.size()));
    // Reuses the PieceEncoding of the first piece on purpose: starts mapped for that piece must
    // not show up in the new map.
    const EncodeResult result = encode_piece(piece.view(), e.encoding, e.texts, out);
    EXPECT_EQ(result.code_size, 6u + 5 + 1);
    const OffsetMap& map = e.encoding.map;
    ASSERT_EQ(map.length(), piece.bytes.size());
    for (size_t offset = 0; offset < map.length(); ++offset) {
        // The three instructions take 16, 18 and 4 bytes of the piece after its header, so they
        // start at 4, 20 and 38. Their codes of 6, 5 and 1 bytes start at 0, 6 and 11 in the
        // record.
        const uint16_t expected = offset == 4    ? 0
                                  : offset == 20 ? 6
                                  : offset == 38 ? 11
                                                 : OffsetMap::kNone;
        EXPECT_EQ(map.at(offset), expected) << offset;
    }
}

}  // namespace
}  // namespace morvick
