/*
 * Generates sample scenarios from a seed and a copy count, then checks them by what a walk over
 * their pieces finds. survey turns the stored bytes back to plain form, cuts them at the segment
 * table and hands each piece to walk_piece, whose callback tallies the instructions. The tests
 * hold those tallies, the tables and the byte counts against fixed values or lower limits.
 */
#include "support/sample_game/sample_scenario.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "scenario/instruction_walk.h"
#include "scenario/segment_table.h"

namespace morvick {
namespace {

// What the walk of every piece of a sample shows.
struct Survey {
    std::set<int32_t> opcodes;
    size_t marked_lists = 0;
    size_t unmarked_lists = 0;
    size_t rubies = 0;
    size_t forward_jumps = 0;
    size_t backward_jumps = 0;
    bool all_complete = true;
};

Survey survey(const SampleScenario& sample) {
    Survey s;
    std::vector<uint8_t> plain(sample.bytes.size());
    // The sample holds its bytes complemented, and walk_piece needs them plain, so the whole
    // buffer is inverted before any piece is cut from it.
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(~sample.bytes[i]);
    const size_t pieces = count_pieces(sample.segment_table);
    ListTexts lists;
    for (size_t k = 0; k < pieces; ++k) {
        const PieceRange range = piece_range(sample.segment_table, k, plain.size());
        const PieceView view{plain.data() + range.start, static_cast<size_t>(range.length)};
        // The walk stands left of the && so that it still runs after an earlier piece has failed;
        // the other way round, the tallies would stop at the first incomplete piece.
        s.all_complete =
            walk_piece(view, lists,
                       [&](const Instruction& in) {
                           s.opcodes.insert(in.opcode);
                           const OpcodeLayout& layout = *in.layout;
                           if (layout.has_list) {
                               (in.marked ? s.marked_lists : s.unmarked_lists) += 1;
                               if (in.list_text.find('{') != std::string::npos) ++s.rubies;
                           }
                           // Only the first target is looked at, so an instruction with several
                           // jump operands counts once. A jump to its own offset counts as
                           // backward.
                           if (layout.target_count > 0 && layout.target[0].emit == Emit::jump) {
                               const auto target = static_cast<size_t>(in.words[0]);
                               (target > in.offset ? s.forward_jumps : s.backward_jumps) += 1;
                           }
                       }) &&
            s.all_complete;
    }
    return s;
}

TEST(SampleScenario, IsMadeFromTheSeed) {
    const SampleScenario one = build_sample_scenario(1, 1);
    EXPECT_EQ(one.bytes, build_sample_scenario(1, 1).bytes);
    EXPECT_NE(one.bytes, build_sample_scenario(2, 1).bytes);
    EXPECT_EQ(one.segment_table,
              std::vector<int32_t>(kScenarioSegmentTable.begin(), kScenarioSegmentTable.end()));
    // Entry 25 is the start of the last piece, so the data must go beyond it for that piece to
    // hold anything.
    EXPECT_GT(one.bytes.size(), static_cast<size_t>(kScenarioSegmentTable[25]));
    // Piece 20 is its header word only.
    EXPECT_EQ(kScenarioSegmentTable[21] - kScenarioSegmentTable[20], 4);
}

TEST(SampleScenario, UsesTheWholeInstructionSet) {
    const Survey s = survey(build_sample_scenario(1, 1));
    EXPECT_TRUE(s.all_complete);
    // Every opcode with operands, and bare opcode words of many values.
    for (int32_t opcode = 0; opcode < static_cast<int32_t>(kOpcodeTableSize); ++opcode) {
        if (layout_of(opcode).source_count > 0) {
            EXPECT_EQ(s.opcodes.count(opcode), 1u) << opcode;
        }
    }
    size_t bare = 0;
    for (int32_t opcode : s.opcodes) bare += layout_of(opcode).source_count == 0;
    EXPECT_GE(bare, 10u);
    EXPECT_GT(s.marked_lists, 100u);
    EXPECT_GT(s.unmarked_lists, 100u);
    EXPECT_GT(s.rubies, 10u);
    EXPECT_GT(s.forward_jumps, 100u);
    EXPECT_GT(s.backward_jumps, 100u);
}

TEST(SampleScenario, ScalesByRepeatingTheLayout) {
    const SampleScenario two = build_sample_scenario(1, 2);
    EXPECT_EQ(two.segment_table, sample_segment_table(2));
    // Two copies of 26 starts and one end entry make 53. The test stops here on a mismatch because
    // the lines below index the table up to entry 51.
    ASSERT_EQ(two.segment_table.size(), 53u);
    // The second copy starts where the first ends, so this start is also the byte length of one
    // copy.
    const int32_t copy = two.segment_table[26];
    EXPECT_EQ(two.bytes.size(), 2 * static_cast<size_t>(copy));
    for (size_t k = 0; k < 26; ++k)
        EXPECT_EQ(two.segment_table[26 + k], copy + kScenarioSegmentTable[k]);
    EXPECT_TRUE(survey(two).all_complete);
}

}  // namespace
}  // namespace morvick
