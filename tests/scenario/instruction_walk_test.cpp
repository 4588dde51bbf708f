/*
 * Checks how the bytes of a piece are split into instructions, how the strings of a list are
 * joined, and where a string ends. The tests of the walk build a piece with PieceBuilder, decode
 * it through First, walk or walk_piece, and compare offsets, operands and texts with values worked
 * out by hand. Those offsets count from the start of the piece, whose first instruction stands at
 * 4. The last three tests call ListTexts and string_end directly on plain byte vectors, where
 * zeros can be put at chosen places.
 */
#include "scenario/instruction_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario_fixtures.h"

namespace morvick {
namespace {

using testing::PieceBuilder;

struct Walked {
    std::vector<size_t> offsets;
    std::vector<int32_t> opcodes;
    std::vector<std::string> list_texts;
    bool complete = false;
};

// Records one entry in offsets and opcodes per visited instruction, so a test can see how far the
// walk came even when complete is false.
Walked walk(const PieceBuilder& piece) {
    Walked walked;
    ListTexts lists;
    walked.complete = walk_piece(piece.view(), lists, [&](const Instruction& in) {
        walked.offsets.push_back(in.offset);
        walked.opcodes.push_back(in.opcode);
        // The text is copied into a string because the ListTexts used for the walk ends with this
        // function. Instructions without a list add nothing, so list_texts can be shorter than
        // offsets.
        if (in.layout->has_list) walked.list_texts.emplace_back(in.list_text);
    });
    return walked;
}

// The first instruction of a piece, decoded with a list buffer of its own.
struct First {
    // The checks are EXPECT and not ASSERT because GoogleTest's fatal assertions cannot be used in
    // a constructor.
    explicit First(const PieceBuilder& piece) {
        next = decode_instruction(piece.view(), kFirstInstruction, in, lists);
        // The position returned and the one stored in the instruction must agree, so the tests may
        // read in.next alone.
        EXPECT_EQ(next, in.next);
        EXPECT_NE(next, 0u);
    }
    ListTexts lists;
    Instruction in;
    size_t next = 0;
};

TEST(InstructionWalk, OperandsFollowTheSourceLayout) {
    // Opcode 17: a string of two characters takes three bytes, so the words after it
    // start three bytes after the string's first byte, unaligned.
    PieceBuilder piece;
    piece.op(Opcode::dropped_string).string("ab").words({0x01020304, -5});
    const First first_in(piece);
    const Instruction& in = first_in.in;
    // Four bytes before the first instruction, four of opcode, three of string with its terminator
    // and eight for the two words make 19.
    EXPECT_EQ(in.next, 4u + 4 + 3 + 8);
    ASSERT_EQ(in.layout->strings, 1);
    EXPECT_EQ(in.strings[0], "ab");
    ASSERT_EQ(in.layout->words, 2);
    EXPECT_EQ(in.words[0], 0x01020304);
    EXPECT_EQ(in.words[1], -5);

    PieceBuilder word_then_string;
    word_then_string.op(Opcode::text).word(7).string("name");
    const First first_named(word_then_string);
    const Instruction& named = first_named.in;
    EXPECT_EQ(named.words[0], 7);
    EXPECT_EQ(named.strings[0], "name");
    // The string comes last, so its terminator is the last byte of the piece: 4 + 4 + 4 + 5 = 17.
    // A string that ends exactly with the piece is still whole.
    EXPECT_EQ(named.next, word_then_string.bytes.size());

    PieceBuilder two_strings;
    // The second string is empty and consists of its terminator alone; it must still count as a
    // string and not as a missing one.
    two_strings.op(Opcode::label_pair_45).string("CL").string("");
    const First first_labels(two_strings);
    const Instruction& labels = first_labels.in;
    ASSERT_EQ(labels.layout->strings, 2);
    EXPECT_EQ(labels.strings[0], "CL");
    EXPECT_EQ(labels.strings[1], "");

    PieceBuilder jumps;
    // The bare 0 gives the decoder something to run into: with four words the jump ends at 4 + 4 +
    // 16 = 24, where that bare opcode begins.
    jumps.op(Opcode::three_way_jump).words({4, 8, 12, 3}).bare(0);
    const First first_choice(jumps);
    const Instruction& choice = first_choice.in;
    ASSERT_EQ(choice.layout->words, 4);
    EXPECT_EQ(choice.words[3], 3);
    EXPECT_EQ(choice.next, 24u);
}

TEST(InstructionWalk, BareOpcodesTakeOneWord) {
    // Besides small values the list holds a negative word and the largest positive one, so the
    // layout lookup must cope with opcodes far outside the range of the named ones.
    for (int32_t opcode : {0, 1, 7, 10, 46, 300, -1, 0x7FFFFFFF}) {
        PieceBuilder piece;
        piece.bare(opcode).op(Opcode::word_plus_one).word(0);
        const Walked walked = walk(piece);
        EXPECT_TRUE(walked.complete);
        // The word after the bare opcode is an instruction of its own (opcode 2 with 0).
        EXPECT_EQ(walked.offsets, (std::vector<size_t>{4, 8})) << opcode;
        EXPECT_EQ(layout_of(opcode).target_size, 1u) << opcode;
    }
}

TEST(InstructionWalk, MarkWordAfterAStringList) {
    struct Case {
        const char* what;
        PieceBuilder piece;
        bool marked;
        size_t next;
    };
    std::vector<Case> cases;
    {
        PieceBuilder p;
        // The list starts at 4 and takes 12 bytes for opcode, word and count, then 6 for two
        // strings of two characters. The mark word belongs to the instruction, so next moves from
        // 22 to 26.
        p.op(Opcode::text_list).word(3).word(2).string("ab").string("cd").word(kMarkWord).bare(0);
        cases.push_back({"followed by 1", p, true, 4 + 12 + 6 + 4});
    }
    {
        PieceBuilder p;
        // A 7 after the strings is the opcode of the next instruction, so next must stay at 22, in
        // front of it.
        p.op(Opcode::text_list).word(3).word(2).string("ab").string("cd").bare(7);
        cases.push_back({"followed by another word", p, false, 4 + 12 + 6});
    }
    {
        PieceBuilder p;
        p.op(Opcode::text_list).word(3).word(1).string("ab");
        cases.push_back({"ending the piece", p, false, 4 + 12 + 3});
    }
    {
        // Only two bytes of a word follow: not a mark word.
        PieceBuilder p;
        p.op(Opcode::text_list).word(3).word(1).string("ab").raw(std::string("\x01\x00", 2));
        cases.push_back({"followed by a partial word", p, false, 4 + 12 + 3});
    }
    for (const Case& c : cases) {
        const First first(c.piece);
        EXPECT_EQ(first.in.marked, c.marked) << c.what;
        EXPECT_EQ(first.in.next, c.next) << c.what;
    }
    // The temporary First lives until the end of this full expression, so its list buffer is still
    // there while list_text is compared.
    EXPECT_EQ(First(cases[0].piece).in.list_text, "abcd");
}

TEST(InstructionWalk, ListCountOfZeroOrLessHasNoStrings) {
    // The last value is the smallest int32_t, written as a subtraction because 2147483648 does not
    // fit an int literal.
    for (int32_t count : {0, -1, -2147483647 - 1}) {
        PieceBuilder piece;
        // With no strings to skip, the mark word follows the count directly and must still be
        // recognised.
        piece.op(Opcode::text_list).word(0).word(count).word(kMarkWord);
        const First first(piece);
        EXPECT_EQ(first.in.list_at, first.in.list_end) << count;
        EXPECT_TRUE(first.in.marked) << count;
        EXPECT_EQ(first.in.list_text, "") << count;
    }
}

TEST(InstructionWalk, InstructionsCutOffByThePieceEndStopTheWalk) {
    struct Case {
        const char* what;
        PieceBuilder piece;
        std::vector<size_t> visited;
    };
    std::vector<Case> cases;
    // Each case is one whole instruction followed by a broken one. The visited list {4} therefore
    // says two things: the whole instruction was reported, and the broken one was not.
    auto add = [&](const char* what, std::vector<size_t> visited, auto build) {
        PieceBuilder p;
        p.op(Opcode::word_plus_one).word(1);  // one whole instruction first, at offset 4
        build(p);
        cases.push_back({what, p, visited});
    };
    // The length is passed explicitly because the second byte is zero and would otherwise end the
    // string.
    add("opcode word cut", {4}, [](PieceBuilder& p) { p.raw(std::string("\x05\x00", 2)); });
    add("too few words", {4}, [](PieceBuilder& p) { p.op(Opcode::word_triple).words({1, 2}); });
    add("unterminated string", {4}, [](PieceBuilder& p) { p.op(Opcode::label).raw("CLEAR"); });
    add("unterminated second string", {4},
        [](PieceBuilder& p) { p.op(Opcode::label_pair_43).string("CL").raw("NE"); });
    // One byte of the word is present, so the end of the piece falls inside the word rather than
    // before it.
    add("words missing after a string", {4},
        [](PieceBuilder& p) { p.op(Opcode::label_and_byte_30).string("CL").raw("\x01"); });
    add("string missing after a word", {4}, [](PieceBuilder& p) { p.op(Opcode::text).word(1); });
    add("count word missing", {4}, [](PieceBuilder& p) { p.op(Opcode::text_list).word(1); });
    // Two strings are there for a count of 2147483647, so the decoder has to stop when the bytes
    // run out.
    add("huge string count", {4}, [](PieceBuilder& p) {
        p.op(Opcode::text_list).word(1).word(0x7FFFFFFF).string("a").string("b");
    });
    // An empty string takes a single byte, so 40 zeros satisfy 40 of the 1073741824 strings asked
    // for before the piece ends.
    add("huge count of empty strings", {4}, [](PieceBuilder& p) {
        p.op(Opcode::text_list).word(1).word(1 << 30).raw(std::string(40, '\0'));
    });
    for (const Case& c : cases) {
        const Walked walked = walk(c.piece);
        EXPECT_FALSE(walked.complete) << c.what;
        EXPECT_EQ(walked.offsets, c.visited) << c.what;
    }
}

TEST(InstructionWalk, PiecesWithoutInstructions) {
    // Instructions begin at offset 4, so a piece of up to four bytes holds none. That counts as a
    // complete walk, not as a cut-off one.
    for (size_t length : {0, 1, 3, 4}) {
        std::vector<uint8_t> bytes(length, 0x02);
        size_t visits = 0;
        ListTexts lists;
        EXPECT_TRUE(
            walk_piece({bytes.data(), bytes.size()}, lists, [&](const Instruction&) { ++visits; }));
        EXPECT_EQ(visits, 0u) << length;
    }
}

TEST(InstructionWalk, WalksEveryInstructionInOrder) {
    PieceBuilder piece;
    std::vector<size_t> starts;
    // The expected offsets are taken from the builder before each instruction is added: 4, 12, 29,
    // 33 and 47. From 29 on they are no longer multiples of four, because the strings are not
    // padded.
    starts.push_back(piece.here());
    piece.op(Opcode::word_plus_one).word(1);
    starts.push_back(piece.here());
    piece.op(Opcode::text_list).word(0).word(2).string("x").string("yz");
    starts.push_back(piece.here());
    piece.bare(7);
    starts.push_back(piece.here());
    piece.op(Opcode::label_and_byte_44).string("f0101").word(3);
    starts.push_back(piece.here());
    piece.op(Opcode::word_triple).words({1, 2, 3});
    const Walked walked = walk(piece);
    EXPECT_TRUE(walked.complete);
    EXPECT_EQ(walked.offsets, starts);
    EXPECT_EQ(walked.opcodes, (std::vector<int32_t>{2, 8, 7, 44, 4}));
    EXPECT_EQ(walked.list_texts, std::vector<std::string>{"xyz"});
}

TEST(InstructionWalk, GathersTheTextOfEveryListOfThePiece) {
    PieceBuilder piece;
    // The empty string adds nothing to the joined text, so this list yields "ab".
    piece.op(Opcode::text_list).word(0).word(2).string("ab").string("");
    piece.op(Opcode::text).word(0).string("not a list");
    piece.op(Opcode::text_list).word(0).word(3).string("c").string("de").string("f");
    piece.op(Opcode::text_list).word(0).word(0);
    // A list cut off by the end of the piece gathers nothing.
    piece.op(Opcode::text_list).word(0).word(2).string("gh").raw("ij");
    ListTexts lists;
    std::vector<std::string> texts;
    EXPECT_FALSE(walk_piece(piece.view(), lists, [&](const Instruction& in) {
        if (in.layout->has_list) texts.emplace_back(in.list_text);
    }));
    EXPECT_EQ(texts, (std::vector<std::string>{"ab", "cdef", ""}));
    // The lists gave 2, 4 and 0 bytes. The "gh" of the cut-off list must not remain in the buffer,
    // although it had its terminator.
    EXPECT_EQ(lists.size(), 6u);
    // The next piece starts the buffer again.
    PieceBuilder next;
    next.op(Opcode::text_list).word(0).word(1).string("k");
    EXPECT_TRUE(walk_piece(next.view(), lists, [](const Instruction&) {}));
    EXPECT_EQ(lists.size(), 1u);
}

TEST(ListTexts, GathersEachStringUpToItsTerminatorAndNoFurther) {
    // Strings of every length up to past two chunks, near and at the end of the piece,
    // gathered one after another: each ends where string_end says, and the bytes kept are
    // the strings' bytes, back to back.
    for (size_t length = 0; length < 24; ++length) {
        for (size_t from = 0; from <= length; ++from) {
            std::vector<uint8_t> piece(length);
            for (size_t i = 0; i < length; ++i) piece[i] = static_cast<uint8_t>('a' + i);
            // The zeros at 5 and 13 past the start give strings of 5 and 7 bytes and a rest
            // without terminator. For length 20 and from 0 the strings end at 5, 13 and 20, and
            // the kept text is "abcdeghijklm".
            if (from + 5 < length) piece[from + 5] = 0;
            if (from + 13 < length) piece[from + 13] = 0;
            ListTexts lists;
            std::string expected;
            size_t at = from;
            while (at < length) {
                const size_t end = lists.gather_string(piece.data(), length, at);
                ASSERT_EQ(end, string_end(piece.data(), length, at)) << length << " " << at;
                // An end equal to length means that no terminator was found, and the bytes of such
                // a string are not kept.
                if (end < length) expected.append(piece.begin() + at, piece.begin() + end);
                at = end + 1;
            }
            EXPECT_EQ(lists.text(0, lists.size()), expected) << length << " " << from;
        }
    }
}

TEST(ListTexts, KeepsNoMoreThanAPieceHolds) {
    std::vector<uint8_t> piece(kPieceCapacity + 40, 'x');
    // The first string fills the buffer up to three bytes below its capacity, and the second, 22
    // bytes long, does not fit into what is left.
    piece[kPieceCapacity - 3] = 0;
    piece[kPieceCapacity + 20] = 0;
    ListTexts lists;
    EXPECT_EQ(lists.gather_string(piece.data(), piece.size(), 0), kPieceCapacity - 3);
    // Three bytes are left; the rest of the next string is found but not kept.
    EXPECT_EQ(lists.gather_string(piece.data(), piece.size(), kPieceCapacity - 2),
              kPieceCapacity + 20);
    EXPECT_EQ(lists.size(), kPieceCapacity);
    // The buffer is full by now and the last 19 bytes have no terminator; the search still has to
    // return the end of the piece.
    EXPECT_EQ(lists.gather_string(piece.data(), piece.size(), kPieceCapacity + 21), piece.size());
    EXPECT_EQ(lists.size(), kPieceCapacity);
}

TEST(StringEnd, FindsTheFirstZeroWithinThePiece) {
    // Strings of every length up to past two eight-byte steps, ending at every place.
    for (size_t length = 0; length < 20; ++length) {
        for (size_t from = 0; from <= length; ++from) {
            // A zero equal to length stands for a string without terminator, for which string_end
            // returns the length itself.
            for (size_t zero = from; zero <= length; ++zero) {
                std::vector<uint8_t> piece(length, 0x41);
                if (zero < length) piece[zero] = 0;
                if (zero + 1 < length) piece[zero + 1] = 0;  // a later zero does not count
                EXPECT_EQ(string_end(piece.data(), length, from), zero)
                    << length << " " << from << " " << zero;
            }
        }
    }
    // Bytes with the high bit set and the value 1 are ordinary characters; the string ends at the
    // zero at index 3.
    const uint8_t high[] = {0x80, 0xFF, 0x01, 0x00};
    EXPECT_EQ(string_end(high, 4, 0), 3u);
    // A start beyond the length is allowed and gives the length, not the start.
    EXPECT_EQ(string_end(high, 4, 9), 4u);
}

}  // namespace
}  // namespace morvick
