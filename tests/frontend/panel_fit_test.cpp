/*
 * Checks the pixel arithmetic that makes room in a fixed layout when text or selectors need more
 * than they were given. The percent text grows at the expense of the bar, selectors share one
 * width, and seams open the layout around selectors that no longer fit. Rectangles are half open:
 * right() is x plus width, the first column past the rectangle.
 */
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
    // The text needs its advance plus two pixels. At 26 that is 28, one more than the layout's 27,
    // so its left edge moves from 300 to 299 and the bar shrinks to 291; the right edge stays at
    // 327.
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
        // The pixels a selector needs beside its entry text: 131 + 20 = 151 exceeds the layout's
        // 150, while 130 + 20 just fits.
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

TEST(PanelFit, ASeamMovesWhatLiesPastItAndWidensWhatCrossesIt) {
    using Line = LayoutSeam::Line;
    const PixelRect rect{10, 20, 30, 40};  // columns 10..39, rows 20..59
    struct Case {
        const char* name;
        // A seam is a line, a position and the pixels to insert there. A rectangle that starts at
        // or past the position moves; one that starts before it and ends after it grows. At 39 the
        // last column is still crossed, so the width becomes 37; at 40 nothing changes.
        LayoutSeam seam;
        PixelRect opened;
    } cases[] = {
        {"vertical, right of it", {Line::vertical, 50, 7}, rect},
        {"vertical, at its right edge", {Line::vertical, 40, 7}, rect},
        {"vertical, across it", {Line::vertical, 39, 7}, {10, 20, 37, 40}},
        {"vertical, at its left edge", {Line::vertical, 10, 7}, {17, 20, 30, 40}},
        {"horizontal, across it", {Line::horizontal, 30, 5}, {10, 20, 30, 45}},
        {"horizontal, above it", {Line::horizontal, 0, 5}, {10, 25, 30, 40}},
        {"horizontal, below it", {Line::horizontal, 60, 5}, rect},
    };
    for (const Case& c : cases) EXPECT_EQ(open_seam(rect, c.seam), c.opened) << c.name;
}

TEST(PanelFit, SelectorsThatNeedMoreRoomOpenTheLayoutAroundThem) {
    using Line = LayoutSeam::Line;
    // A group box at 8..330 x 112..195; rows at 105 and 165, their layout right edge at 255.
    const PixelRect group{8, 112, 322, 83};
    struct Case {
        const char* name;
        int width;
        int height;
        // The order matters: each position is given in the layout as the seams before it have left
        // it.
        std::vector<LayoutSeam> seams;
    } cases[] = {
        {"the layout's boxes fit", 150, 22, {}},
        {"just inside both margins", 218, 22, {}},
        {"one pixel too wide", 219, 22, {{Line::vertical, 255, 1}}},
        // 135 + 48 + 8 = 191: the lower row moves down 26 and the group grows with it; below
        // the group's new bottom edge (221) a second seam makes room for the row's margin.
        {"too high: rows apart, then the group deeper",
         150,
         48,
         {{Line::horizontal, 165, 26}, {Line::horizontal, 220, 26}}},
        {"both",
         300,
         30,
         {{Line::vertical, 255, 82}, {Line::horizontal, 165, 8}, {Line::horizontal, 202, 8}}},
    };
    // Both rows get the same size, with margins of 7 across and 8 down. The group's right edge is
    // 330, so a selector may reach 323: 105 + 218 fits, and a width of 300 reaches 405 and needs
    // 82 more. A height of 30 needs 135 + 30 + 8 = 173, so the lower row moves down 8 from 165.
    // The second seam, at 202, lies on the group's last pixel row, so it deepens the group.
    for (const Case& c : cases) {
        const SelectorRows rows{
            group, {105, 135, c.width, c.height}, {105, 165, c.width, c.height}, 255};
        EXPECT_EQ(selector_seams(rows, 7, 8), c.seams) << c.name;
    }
}

}  // namespace
}  // namespace morvick
