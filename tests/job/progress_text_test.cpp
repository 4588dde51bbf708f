/*
 * Checks how progress in thousandths becomes a whole-number bar position and a percent text.
 */
#include "job/progress_text.h"

#include <gtest/gtest.h>

namespace morvick {
namespace {

struct ProgressCase {
    int32_t per_mille;
    int32_t bar;
    const char* text;
};

TEST(ProgressDisplay, BarIsTenthsDroppedAndTextKeepsOneDecimal) {
    // 15 gives bar 1 and text "1.5%". 999 stays at bar 99, so of these values only 1000 fills the
    // bar.
    const ProgressCase cases[] = {
        {0, 0, "0.0%"},     {5, 0, "0.5%"},     {7, 0, "0.7%"},        {15, 1, "1.5%"},
        {500, 50, "50.0%"}, {999, 99, "99.9%"}, {1000, 100, "100.0%"},
    };
    for (const ProgressCase& c : cases) {
        const ProgressDisplay shown = progress_display(c.per_mille);
        EXPECT_EQ(shown.bar_position, c.bar) << c.per_mille;
        EXPECT_EQ(shown.percent_text, c.text) << c.per_mille;
    }
}

}  // namespace
}  // namespace morvick
