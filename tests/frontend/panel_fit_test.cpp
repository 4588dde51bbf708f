#include "frontend/panel_fit.h"

#include <gtest/gtest.h>

#include <vector>

namespace morvick {
namespace {

TEST(PanelFit, WidestPercentTextIsThatOfAFinishedRun) {
    EXPECT_EQ(widest_percent_text(), "100.0%");
}

TEST(PanelFit, PercentTextGrowsToTheLeftAndTheBarEndsWhereItBegins) {
    // The layout's row at 1.5 pixels a unit: bar 5..200, text 200..218 units.
    const ProgressRow layout{{8, 262, 292, 15}, {300, 262, 27, 15}};
    struct Case {
        const char* name;
        int text_width;
        ProgressRow fitted;
    } cases[] = {
        // Two pixels beside the text's advance.
        {"narrower text keeps the layout", 20, layout},
        {"text and margin as wide as the layout", 25, layout},
        {"one pixel more", 26, {{8, 262, 291, 15}, {299, 262, 28, 15}}},
        {"wide face", 38, {{8, 262, 279, 15}, {287, 262, 40, 15}}},
        // The text never starts left of the bar; the bar is then empty.
        {"text wider than the row", 400, {{8, 262, 0, 15}, {8, 262, 319, 15}}},
    };
    for (const Case& c : cases) {
        const ProgressRow fitted = fit_percent_text(layout, c.text_width);
        EXPECT_EQ(fitted, c.fitted) << c.name;
        EXPECT_EQ(fitted.percent_text.right(), layout.percent_text.right()) << c.name;
        if (fitted.bar.width > 0) {
            EXPECT_EQ(fitted.bar.right(), fitted.percent_text.x) << c.name;
        }
    }
}

TEST(PanelFit, SelectorsTakeOneWidthAtLeastTheirLayoutsAndEveryEntryFits) {
    struct Case {
        const char* name;
        std::vector<int> layouts;
        int parts;
        std::vector<int> entries;
        int width;
    } cases[] = {
        {"entries fit the layout", {150, 150}, 20, {100, 130}, 150},
        {"widest entry just fits", {150, 150}, 20, {130, 90}, 150},
        {"one entry too wide widens both", {150, 150}, 20, {131, 90}, 151},
        {"unequal layouts take the wider", {150, 120}, 20, {40}, 150},
        {"no entries", {150, 150}, 20, {}, 150},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fit_selector_width(c.layouts, c.parts, c.entries), c.width) << c.name;
    }
}

}  // namespace
}  // namespace morvick
