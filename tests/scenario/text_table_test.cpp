/*
 * Tests the table that stores the scenario's texts, from normalising a single text to collecting
 * the texts of a whole piece. A text is registered first, which normalises it and gives equal
 * results the same index; layout_texts then places the stored texts into records and fixes their
 * references; lookups after that turn a text, or its earlier registration, into a reference.
 * Registrations and lookups draw on one shared count with a limit, so repeats use it up as well. A
 * refusal concerns one text and leaves the table usable, whereas a failure stays with the table.
 * Two tests compare against slower, simpler implementations on random input.
 */
#include "scenario/text_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "plain_conversion.h"
#include "scenario/scenario_messages.h"
#include "scenario_fixtures.h"

namespace morvick {
namespace {

// A span has no equality operator, so its values are copied into a vector that EXPECT_EQ can
// compare and print.
template <typename T>
std::vector<T> as_vector(std::span<const T> values) {
    return {values.begin(), values.end()};
}

using testing::PieceBuilder;

// Lets the cases spell two-byte characters as numbers; each value is narrowed to one char, so
// values above 0x7F need no cast at the call.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (int v : values) text += static_cast<char>(v);
    return text;
}

TEST(NormaliseText, MapsCharactersAndStripsRuby) {
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    // Outside a reading, text is taken character by character, so a trail byte of 0x7B or 0x7C is
    // no markup. A reading is skipped byte by byte instead: in { x | 81 7D y } z it ends at 7D, y
    // is kept, the later brace is dropped as a stray one, and "xyz" remains.
    const Case cases[] = {
        {"full-width letters and digits", bytes({0x82, 0x60, 0x82, 0x61, 0x82, 0x50}), "AB1"},
        {"ｚ and ９", bytes({0x82, 0x9A, 0x82, 0x58}), "z9"},
        {"か", bytes({0x82, 0xA9}), bytes({0xB6})},
        {"が keeps two bytes", bytes({0x82, 0xAA}), bytes({0x82, 0xAA})},
        {"ガ keeps two bytes", bytes({0x83, 0x4B}), bytes({0x83, 0x4B})},
        {"漢 keeps two bytes", bytes({0x8A, 0xBF}), bytes({0x8A, 0xBF})},
        {"ゐ, ゑ, ゎ and ぱ keep two bytes",
         bytes({0x82, 0xEE, 0x82, 0xEF, 0x82, 0xEC, 0x82, 0xCF}),
         bytes({0x82, 0xEE, 0x82, 0xEF, 0x82, 0xEC, 0x82, 0xCF})},
        {"を ぁ っ ん", bytes({0x82, 0xF0, 0x82, 0x9F, 0x82, 0xC1, 0x82, 0xF1}),
         bytes({0xA6, 0xA7, 0xAF, 0xDD})},
        {"ideographic space 。「」、…ー",
         bytes(
             {0x81, 0x40, 0x81, 0x42, 0x81, 0x75, 0x81, 0x76, 0x81, 0x41, 0x81, 0x63, 0x81, 0x5B}),
         bytes({0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xB0})},
        {"！？（）『』―",
         bytes(
             {0x81, 0x49, 0x81, 0x48, 0x81, 0x69, 0x81, 0x6A, 0x81, 0x77, 0x81, 0x78, 0x81, 0x5C}),
         "!?()[]-"},
        {"ruby keeps its base", "{base|reading}", "base"},
        {"braces alone are dropped", "{abc}", "abc"},
        {"a bar outside ruby stays", "a|b", "a|b"},
        {"two rubies", "{a|b}c{d|e}", "acd"},
        {"a reading without a closing brace runs to the end", "{a|bc", "a"},
        {"the base is mapped, the reading dropped unmapped",
         bytes({'{', 0x82, 0xA9, '|', 0x82, 0xA9, '}'}), bytes({0xB6})},
        {"the reading ends at the first 0x7D byte, even a trail byte",
         bytes({'{', 'x', '|', 0x81, 0x7D, 'y', '}', 'z'}), "xyz"},
        {"a trail byte equal to a brace is part of its character",
         bytes({0x88, 0x7B, 'a', 0x88, 0x7C}), bytes({0x88, 0x7B, 'a', 0x88, 0x7C})},
        {"a lead byte ending the text stays", bytes({'a', 'b', 0x82}), bytes({'a', 'b', 0x82})},
        {"one-byte katakana and 0xA0 stay", bytes({0xA0, 0xB6, 0xDF}), bytes({0xA0, 0xB6, 0xDF})},
        {"nothing but ruby markup", "{|x}", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(normalise_text(c.text), c.expected) << c.what;
}

// Tries 64 lead bytes with 255 trail bytes each. A result of one byte counts as mapped; any other
// result must be the pair unchanged, so a pair that is dropped or altered fails too. The total
// catches an entry added to or lost from the mapping that the hand-written cases do not name.
TEST(NormaliseText, MapsExactly131TwoByteCharacters) {
    int mapped = 0;
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        if (lead >= 0xA0 && lead <= 0xDF) continue;  // not lead bytes
        for (int trail = 1; trail <= 0xFF; ++trail) {
            const std::string normal = normalise_text(bytes({lead, trail}));
            if (normal.size() == 1) {
                ++mapped;
                EXPECT_TRUE(lead == 0x81 || lead == 0x82) << lead << " " << trail;
            } else {
                EXPECT_EQ(normal, bytes({lead, trail}));
            }
        }
    }
    EXPECT_EQ(mapped, 131);
}

TEST(NormaliseText, WholeTextsNormaliseAsInThePlainConversion) {
    // Lead bytes that map and that do not, one-byte katakana, markup and plain letters,
    // mixed at random, so that every kind of byte follows every other, a text may end in a
    // lead byte and a trail byte may be a brace.
    const uint8_t kinds[] = {0x81, 0x82, 0x88, 0xE0, 0xFF, 0xA0, 0xB6, '{', '}', '|', 'a', 'Z'};
    // The fixed seed makes every run produce the same texts, so the number printed on a failure
    // identifies the text again.
    std::mt19937 random(5);
    for (int n = 0; n < 5000; ++n) {
        // Lengths run from 0 to 47, so empty texts are covered too.
        std::string text(random() % 48, '\0');
        for (char& c : text) {
            // About one byte in three is drawn from all 256 values, the rest from the list above;
            // purely random bytes would seldom form complete ruby markup.
            c = static_cast<char>(random() % 3 == 0 ? random() % 256
                                                    : kinds[random() % std::size(kinds)]);
        }
        ASSERT_EQ(normalise_text(text), testing::PlainConversion::normalise(text)) << n;
    }
}

// The index a registration gives, or -1 for a refusal.
int32_t index_of(TextTable& table, std::string_view text) {
    const Registration registered = register_text(table, text);
    // A refused registration carries index 0, the same as the first text stored, so the index
    // alone cannot tell the two apart. The -1 makes a refusal visible in a plain comparison.
    return registered.refusal == Refusal::none ? registered.index : -1;
}

TEST(RegisterText, NumbersDistinctNormalisedTextsInOrder) {
    TextTable table;
    EXPECT_EQ(index_of(table, "a"), 0);
    EXPECT_EQ(index_of(table, "b"), 1);
    EXPECT_EQ(index_of(table, "a"), 0);
    // The full-width form, the plain form and the ruby form all normalise to "AB1" and share index
    // 2. Comparison is made on the normalised text, which is also what the table stores.
    EXPECT_EQ(index_of(table, bytes({0x82, 0x60, 0x82, 0x61, 0x82, 0x50})), 2);
    EXPECT_EQ(index_of(table, "AB1"), 2);
    EXPECT_EQ(index_of(table, "{A|x}B1"), 2);
    EXPECT_EQ(index_of(table, "ab"), 3);
    // Repeats count as registrations: seven calls, four distinct texts.
    EXPECT_EQ(table.registrations(), 7);
    ASSERT_EQ(table.text_count(), 4u);
    EXPECT_EQ(table.text(2), "AB1");
}

TEST(RegisterText, RefusalsGiveIndexZeroAndDoNotCount) {
    struct Case {
        const char* what;
        std::string text;
        Refusal refusal;
    };
    const Case cases[] = {
        {"256 bytes", std::string(256, 'x'), Refusal::too_long},
        {"empty", "", Refusal::empty},
        {"empty ruby", "{}", Refusal::empty},
        {"a reading only", "{|x}", Refusal::empty},
    };
    for (const Case& c : cases) {
        TextTable table;
        // Gives index 0 to an accepted text, so that the index 0 of the refusal below is seen not
        // to add or replace anything.
        register_text(table, "first");
        const Registration refused = register_text(table, c.text);
        EXPECT_EQ(refused.index, 0) << c.what;
        EXPECT_EQ(refused.refusal, c.refusal) << c.what;
        EXPECT_EQ(table.registrations(), 1) << c.what;
        EXPECT_EQ(table.text_count(), 1u) << c.what;
        // The next distinct text gets the next index: nothing was handed out.
        EXPECT_EQ(index_of(table, "second"), 1) << c.what;
    }

    TextTable table;
    // 255 bytes is the longest text accepted; the 256 bytes in the cases above are the first
    // length refused.
    EXPECT_EQ(index_of(table, std::string(255, 'y')), 0);
    EXPECT_EQ(table.text(0).size(), 255u);
}

TEST(RegisterText, EachRefusalHasTheMessageOfTheWindow) {
    EXPECT_EQ(refusal_text(Refusal::too_many_registrations), "Print回数オーバー");
    EXPECT_EQ(refusal_text(Refusal::too_long), "文字列長オーバー");
    EXPECT_EQ(refusal_text(Refusal::empty), "NULL文字列");
    // A table that has failed is told by its failure, once.
    EXPECT_EQ(refusal_text(Refusal::table_failed), "");
    // No refusal and a failed table both give an empty message, so the message alone cannot tell
    // them apart.
    EXPECT_EQ(refusal_text(Refusal::none), "");
}

TEST(RegisterText, RegistrationLimitComesFirst) {
    TextTable table;
    // One repeated text reaches the limit without filling the table, since the limit is on
    // registrations and not on distinct texts.
    for (int i = 0; i < kRegistrationLimit; ++i) ASSERT_EQ(index_of(table, "a"), 0);
    // Checked before the length and the emptiness.
    for (const std::string& text : {std::string("b"), std::string(300, 'c'), std::string()}) {
        // The three texts would end differently on a fresh table: accepted, too long and empty.
        // Here the limit decides for all of them.
        const Registration refused = register_text(table, text);
        EXPECT_EQ(refused.index, 0);
        EXPECT_EQ(refused.refusal, Refusal::too_many_registrations);
    }
    EXPECT_EQ(table.registrations(), kRegistrationLimit);
    EXPECT_EQ(table.text_count(), 1u);
}

// The plain form of the table: a list compared text by text.
struct LinearTable {
    std::vector<std::string> texts;
    int32_t registrations = 0;

    // The order of the checks is part of what is compared, because a text can break several rules
    // at once and just the first one is reported. The limit comes first, then the length, then
    // emptiness.
    int32_t add(std::string_view text, Refusals& refusals) {
        if (registrations >= kRegistrationLimit) {
            refusals.push_back(Refusal::too_many_registrations);
            return 0;
        }
        // The length is measured before normalising, so a text of 256 bytes is refused even if
        // dropping its ruby would make it short enough.
        if (text.size() > kMaxTextLength) {
            refusals.push_back(Refusal::too_long);
            return 0;
        }
        const std::string normal = normalise_text(text);
        if (normal.empty()) {
            refusals.push_back(Refusal::empty);
            return 0;
        }
        // Counted before the search, so a repeated text counts too, while the refusals above have
        // already returned without counting.
        ++registrations;
        for (size_t k = 0; k < texts.size(); ++k) {
            if (texts[k] == normal) return static_cast<int32_t>(k);
        }
        texts.push_back(normal);
        return static_cast<int32_t>(texts.size() - 1);
    }
};

TEST(RegisterText, GivesTheIndicesOfALinearComparison) {
    // Few tokens, so that many texts coincide, some only once normalised.
    const std::vector<std::string> tokens = {"a",
                                             "b",
                                             "{",
                                             "|",
                                             "}",
                                             bytes({0x82, 0xA9}),
                                             bytes({0xB6}),
                                             bytes({0x8A, 0xBF}),
                                             bytes({0x82, 0x60}),
                                             "A",
                                             bytes({0x81, 0x40}),
                                             std::string(40, 'z')};
    std::mt19937 random(7);
    TextTable table;
    LinearTable reference;
    Refusals refusals;
    Refusals expected_refusals;
    for (int i = 0; i < 30000; ++i) {
        std::string text;
        // Zero to eight tokens; a length of zero gives the empty text, so refusals occur among the
        // registrations.
        const int length = static_cast<int>(random() % 9);
        for (int k = 0; k < length; ++k) text += tokens[random() % tokens.size()];
        const Registration registered = register_text(table, text);
        // Called for accepted texts as well. The reference list holds refusals alone, so the two
        // lists can match just when Refusal::none is not recorded.
        note_refusal(refusals, registered.refusal);
        ASSERT_EQ(registered.index, reference.add(text, expected_refusals)) << i;
    }
    EXPECT_EQ(refusals, expected_refusals);
    ASSERT_EQ(table.text_count(), reference.texts.size());
    // Guards the test itself: with fewer distinct texts the growth of the buckets would go
    // untested although the comparison passed.
    EXPECT_GT(table.text_count(), 4096u);  // the buckets grew several times
    for (size_t k = 0; k < reference.texts.size(); ++k)
        EXPECT_EQ(table.text(k), reference.texts[k]);
}

// Builds a text of exactly the given length that differs for each number, since the underscore
// ends the digits. The length must leave room for the digits and the underscore; a shorter one
// would cut the number and could make two texts equal.
std::string numbered_text(size_t i, size_t length) {
    std::string text = std::to_string(i) + "_";
    text.resize(length, 'x');
    return text;
}

TEST(LayoutTexts, NoTextsLeaveOneRecordOfTwoZeroBytes) {
    TextTable table;
    ASSERT_TRUE(layout_texts(table));
    EXPECT_EQ(as_vector(table.area()), (std::vector<uint8_t>{0, 0}));
    // The last start is the end of the area, so one record has two starts.
    EXPECT_EQ(as_vector(table.text_starts()), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(table.record_count(), 1u);
}

TEST(LayoutTexts, ReferencesFollowTheTexts) {
    TextTable table;
    register_text(table, "123456789");
    register_text(table, "ab");
    register_text(table, "c");
    ASSERT_TRUE(layout_texts(table));
    // The first text follows the two leading zeros. "123456789" takes 9 + 1 bytes and puts the
    // next at 12; "ab" takes 2 + 1 and puts the last at 15.
    EXPECT_EQ(as_vector(table.references()), (std::vector<uint32_t>{2, 12, 15}));
    const std::string expected = std::string(2, '\0') + "123456789" + '\0' + "ab" + '\0' + "c" +
                                 '\0' + '\0';  // ends even with a pad byte
    EXPECT_EQ(std::string(table.area().begin(), table.area().end()), expected);
    EXPECT_EQ(as_vector(table.text_starts()), (std::vector<uint32_t>{0, 18}));
    EXPECT_EQ(find_text_reference(table, "ab").reference, 12u);
    // A refused lookup gives the reference of index 0.
    const ReferenceLookup refused = find_text_reference(table, "");
    EXPECT_EQ(refused.reference, 2u);
    EXPECT_EQ(refused.refusal, Refusal::empty);
    // Three registrations and the accepted lookup of "ab"; the refused lookup does not count.
    EXPECT_EQ(table.registrations(), 4);
}

TEST(LayoutTexts, ClosesARecordPastItsFill) {
    struct Case {
        const char* what;
        size_t first_length;  // then 255-byte texts
        size_t count;
        uint32_t close_at;  // where the second record starts
        bool padded;
    };
    // 255-byte texts take 256 bytes: 2 + 128 * 256 = 32770 passes 32768 at the 128th text.
    const Case cases[] = {
        {"even close", 255, 130, 32770, false},
        {"odd close gets a pad byte", 254, 130, 32770, true},
    };
    for (const Case& c : cases) {
        TextTable table;
        register_text(table, numbered_text(0, c.first_length));
        for (size_t i = 1; i < c.count; ++i) register_text(table, numbered_text(i, 255));
        ASSERT_TRUE(layout_texts(table)) << c.what;
        ASSERT_EQ(table.record_count(), 2u) << c.what;
        EXPECT_EQ(table.text_starts()[1], c.close_at) << c.what;
        // Text 127 is the one that carries the record past 32768. It starts at 32514 in the even
        // case and at 32513 in the odd one, and the record is closed after it, not before, so a
        // text is not split between records.
        EXPECT_EQ(table.references()[127], 2 + c.first_length + 1 + 126 * 256) << c.what;
        // The next text starts the next record at offset 0.
        EXPECT_EQ(table.references()[128], 0x10000u) << c.what;
        // A reference holds the record number above the low 16 bits and the offset within that
        // record below them, so the second text of record 1 is 0x10000 + 256.
        EXPECT_EQ(table.references()[129], 0x10100u) << c.what;
        // The last text of the record ends at 32769, or at 32768 followed by a pad byte.
        EXPECT_EQ(table.area()[32769], 0) << c.what;
        EXPECT_EQ(table.area()[32768] == 0, c.padded) << c.what;
        // The area is indexed from its own beginning, unlike a reference, so record 1 is found
        // here at its start, 32770.
        EXPECT_EQ(table.area()[32770], '1') << c.what;  // "128_xxx..."
        EXPECT_EQ(table.text_starts()[2], c.close_at + 2 * 256) << c.what;
        for (uint32_t start : table.text_starts()) EXPECT_EQ(start % 2, 0u) << c.what;
    }
}

TEST(LayoutTexts, ALastTextClosingItsRecordLeavesAnEmptyRecord) {
    TextTable table;
    for (size_t i = 0; i < 128; ++i) register_text(table, numbered_text(i, 255));
    ASSERT_TRUE(layout_texts(table));
    // Closing a record opens the next one at once. The 128th text ends at 32770 and closes record
    // 0, and record 1 stays empty with equal start and end.
    EXPECT_EQ(as_vector(table.text_starts()), (std::vector<uint32_t>{0, 32770, 32770}));
    EXPECT_EQ(table.area().size(), 32770u);
}

TEST(LayoutTexts, RefusesMoreRecordsThanStarts) {
    // Record 0 closes after 128 texts of 255 bytes, every later one after 129: 31 closed
    // records take 128 + 30 * 129 texts, and the 31st close makes 32 records.
    const size_t fits = 128 + 30 * 129 - 1;
    // A later record lacks the two leading zeros: 128 texts take exactly 32768 bytes, which does
    // not pass the fill, so a 129th is needed. The counts tried are 3997, which leaves the 31st
    // record open, and 3998, which closes it.
    for (size_t count : {fits, fits + 1}) {
        TextTable table;
        for (size_t i = 0; i < count; ++i) register_text(table, numbered_text(i, 255));
        // Registration must not fail first, or the refusal below would not come from the layout.
        ASSERT_EQ(table.failure(), TextTableFailure::none);
        const bool laid_out = layout_texts(table);
        EXPECT_EQ(laid_out, count == fits) << count;
        if (laid_out) {
            EXPECT_EQ(table.record_count(), kMaxTextRecords);
            EXPECT_LE(table.area().size(), kTextAreaCapacity);
        } else {
            EXPECT_EQ(table.failure(), TextTableFailure::too_many_records);
        }
    }
}

TEST(RegisterText, StopsWhenTheTextAreaWouldOverflow) {
    TextTable table;
    size_t accepted = 0;
    // The bound of 5000 ends the loop even if the table never reports a failure.
    while (table.failure() == TextTableFailure::none && accepted < 5000) {
        // Index 0 means either the first text or a refusal. The second condition counts the first
        // text; after that, index 0 marks the refusal that ends the loop.
        if (register_text(table, numbered_text(accepted, 255)).index != 0 || accepted == 0) {
            ++accepted;
        }
    }
    EXPECT_EQ(table.failure(), TextTableFailure::area_full);
    // Two bytes go to the leading zeros, and each text takes 255 bytes and its terminator.
    EXPECT_EQ(accepted, (kTextAreaCapacity - 2) / 256);
    EXPECT_FALSE(text_table_failure_text(table.failure()).empty());
    // Once failed, the table takes nothing more, and the refusal is the table's failure.
    for (const char* text : {"new", ""}) {
        // The empty text gets the table's failure too, not Refusal::empty, so the failure is
        // checked before the text is looked at.
        const Registration refused = register_text(table, text);
        EXPECT_EQ(refused.index, 0) << text;
        EXPECT_EQ(refused.refusal, Refusal::table_failed) << text;
    }
}

TEST(RegisterText, StopsAtTheLastIndex) {
    TextTable table;
    for (size_t i = 0; i < kTextCapacity; ++i) {
        // Decimal numbers are distinct and take at most six bytes with the terminator, so the
        // indices run out long before the text area does.
        ASSERT_EQ(index_of(table, std::to_string(i)), static_cast<int32_t>(i));
    }
    // The next registration is the 65536th, still within the registration limit.
    EXPECT_EQ(table.failure(), TextTableFailure::none);
    // A new text is needed here: it is the number of distinct texts that is exhausted, not the
    // number of registrations.
    EXPECT_EQ(register_text(table, "one more").refusal, Refusal::table_failed);
    EXPECT_EQ(table.failure(), TextTableFailure::too_many_texts);
}

TEST(FindTextReference, ATextTheFirstPassNeverSawFailsTheTable) {
    TextTable table;
    register_text(table, "seen");
    ASSERT_TRUE(layout_texts(table));
    EXPECT_EQ(find_text_reference(table, "seen").reference, 2u);
    EXPECT_EQ(table.failure(), TextTableFailure::none);
    // After the layout a text can no longer be given a place, so an unknown one is not stored. The
    // table fails instead, which marks the second pass as having read something else than the
    // first.
    EXPECT_EQ(find_text_reference(table, "unseen").refusal, Refusal::table_failed);
    EXPECT_EQ(table.failure(), TextTableFailure::changed);
    EXPECT_EQ(table.text_count(), 1u);
}

TEST(FindTextReference, ARefusalWithNoTextStoredPointsAtTheLeadingZeros) {
    TextTable table;
    ASSERT_TRUE(layout_texts(table));
    const ReferenceLookup refused = find_text_reference(table, std::string(256, 'x'));
    // Normally a refusal borrows the reference of index 0, which is 2. Without any stored text
    // there is no such reference, and 0 is the start of the leading zeros, which read as an empty
    // text.
    EXPECT_EQ(refused.reference, 0u);
    EXPECT_EQ(refused.refusal, Refusal::too_long);
}

TEST(RegisterText, TellsHowTheRegistrationEnded) {
    TextTable table;
    struct Case {
        std::string text;
        Registration expected;
    };
    const Case cases[] = {
        {"one", {0, Refusal::none}},      {"two", {1, Refusal::none}},
        {"one", {0, Refusal::none}},      {std::string(256, 'x'), {0, Refusal::too_long}},
        {"{|ruby}", {0, Refusal::empty}},
    };
    for (const Case& c : cases) {
        const Registration got = register_text(table, c.text);
        EXPECT_EQ(got.index, c.expected.index) << c.text;
        EXPECT_EQ(got.refusal, c.expected.refusal) << c.text;
    }
    // Starts from the three registrations accepted above, since the two refusals did not count.
    for (int i = table.registrations(); i < kRegistrationLimit; ++i) register_text(table, "one");
    // "two" is already stored, yet it is refused, because finding it again would also be a
    // registration.
    EXPECT_EQ(register_text(table, "two").refusal, Refusal::too_many_registrations);
}

// Two tables filled alike: looking a text up again in one and repeating its registration in
// the other give the same references, refusals and counts, also where the registrations
// run out between the two.
TEST(RepeatTextReference, GivesWhatTheLookupOfTheTextGives) {
    const std::vector<std::string> texts = {"one", "two",  std::string(256, 'x'), "{|x}", "one",
                                            "",    "three"};
    // The number of registrations left for the second round: enough for all, enough for the first
    // two texts, or none.
    for (int spare : {1000, 2, 0}) {
        TextTable looked_up;
        TextTable repeated;
        std::vector<Registration> first;
        for (const std::string& text : texts) {
            register_text(looked_up, text);
            // The result is kept because the repeat works from it and not from the text.
            first.push_back(register_text(repeated, text));
        }
        // Registrations up to `spare` short of the limit.
        while (looked_up.registrations() < kRegistrationLimit - spare) {
            register_text(looked_up, "one");
            register_text(repeated, "one");
        }
        ASSERT_TRUE(layout_texts(looked_up));
        ASSERT_TRUE(layout_texts(repeated));
        size_t refused = 0;
        for (size_t i = 0; i < texts.size(); ++i) {
            const ReferenceLookup lookup = find_text_reference(looked_up, texts[i]);
            // The repeat cannot simply return the earlier refusal. With 2 to spare, the 256-byte
            // text was too long the first time, but its lookup now meets the limit first and
            // reports too many registrations; the repeat has to say the same.
            const ReferenceLookup repeat = repeat_text_reference(repeated, first[i]);
            EXPECT_EQ(repeat.reference, lookup.reference) << spare << " " << i;
            EXPECT_EQ(repeat.refusal, lookup.refusal) << spare << " " << i;
            refused += lookup.refusal != Refusal::none;
        }
        // The three texts refused for themselves, or every one after the last `spare`.
        const size_t expected_refused = spare == 1000 ? 3 : spare == 2 ? 5 : 7;
        EXPECT_EQ(refused, expected_refused) << spare;
        // Equal references would not reveal a repeat that forgot to count, so the counts are
        // compared as well.
        EXPECT_EQ(repeated.registrations(), looked_up.registrations()) << spare;
    }
}

TEST(CollectTexts, RegistersTheTextsOfTheTextOpcodes) {
    PieceBuilder piece;
    // The strings of a list are joined into one text, here "onetwo". The word after them is absent
    // from the empty list at the end of the piece, and the walk must complete in both forms.
    piece.op(Opcode::text_list).word(0).word(2).string("one").string("two").word(1);
    piece.op(Opcode::text).word(3).string("name");
    // Neither this string nor "f0101" below may appear in the table, although the walk has to step
    // over both to reach the instructions after them.
    piece.op(Opcode::dropped_string).string("bg.bmp").words({1, 2});
    piece.op(Opcode::label_and_byte_30).string("CLEAR").word(4);
    piece.op(Opcode::label_and_byte_44).string("f0101").word(4);
    piece.op(Opcode::label).string("NEXT");
    piece.op(Opcode::label_pair_43).string("me01").string("me02");
    piece.op(Opcode::label_pair_45).string("CL").string("name");
    piece.op(Opcode::text_list).word(0).word(0);
    TextTable table;
    ListTexts lists;
    Refusals refusals;
    EXPECT_TRUE(collect_texts(piece.view(), table, lists, refusals).complete);
    std::vector<std::string> stored;
    for (size_t k = 0; k < table.text_count(); ++k) stored.emplace_back(table.text(k));
    EXPECT_EQ(stored,
              (std::vector<std::string>{"onetwo", "name", "CLEAR", "NEXT", "me01", "me02", "CL"}));
    // Seven distinct texts and the second "name", which is found again under its first index.
    EXPECT_EQ(table.registrations(), 8);
    // The list of no strings is an empty text.
    EXPECT_EQ(refusals, Refusals{Refusal::empty});
}

TEST(CollectTexts, ListsLongerThanTheStringBufferAreMeasuredWhole) {
    PieceBuilder piece;
    piece.op(Opcode::text_list).word(0).word(5);
    // The joined list is 1500 bytes long. It must give one refusal for the whole list, not one for
    // each string, and the walk must still find the next instruction.
    for (int i = 0; i < 5; ++i) piece.string(std::string(300, 'a' + i));
    piece.op(Opcode::text_list)
        .word(0)
        .word(2)
        .string(std::string(200, 'x'))
        .string(std::string(55, 'y'));
    TextTable table;
    ListTexts lists;
    Refusals refusals;
    EXPECT_TRUE(collect_texts(piece.view(), table, lists, refusals).complete);
    EXPECT_EQ(refusals, Refusals{Refusal::too_long});
    // The second list comes to 200 + 55 = 255 bytes, the longest length accepted, and gets index 0
    // because the refused list took none.
    ASSERT_EQ(table.text_count(), 1u);
    EXPECT_EQ(table.text(0), std::string(200, 'x') + std::string(55, 'y'));
}

}  // namespace
}  // namespace morvick
