/*
 * Checks the progress line's layout at several widths and the exact bytes a reporter writes during
 * a job. drawn() plays one fixed series of calls into a temporary file and returns the result, so
 * the two reporter tests differ only in the terminal shape. They build expected lines with
 * progress_line, which the first test pins to literal text.
 */
#include "cli/terminal_reporter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace morvick {
namespace {

TEST(ProgressLine, FitsTheTerminalWithoutItsLastColumn) {
    struct Case {
        int columns;
        std::string line;
    };
    // As columns shrink, the bar goes from 30 cells to 14, where the line is 43 characters long
    // for 44 columns; then the bar is dropped, and at 20 columns the label is cut to make 19
    // characters.
    const Case cases[] = {
        {80, "[###############...............]  50.0%  picture 419 of 537"},
        {44, "[#######.......]  50.0%  picture 419 of 537"},
        {30, " 50.0%  picture 419 of 537"},
        {20, " 50.0%  picture 419"},
        {1, ""},
    };
    for (const Case& c : cases) {
        const std::string line = progress_line(500, "picture 419 of 537", c.columns);
        EXPECT_EQ(line, c.line) << c.columns;
        // With one column the bound is 1, so only an empty line passes.
        EXPECT_LT(line.size(), static_cast<size_t>(std::max(c.columns, 1))) << c.columns;
    }
    EXPECT_EQ(progress_line(1000, "", 80), "[##############################] 100.0%");
}

// What the reporter writes for a few calls, on a terminal of the given shape.
std::string drawn(TerminalShape shape) {
    std::FILE* file = std::tmpfile();
    TerminalReporter reporter(file, true, {}, shape);
    reporter.set_progress(250);
    reporter.set_piece_status("07", {"script", 26});
    reporter.set_piece_status("419", {"picture", 537});
    reporter.set_status("output PDB");
    reporter.show_message(Message{"res.mipが開けませんでした", kDefaultCaption,
                                  MessageSource::conversion, "/g/res.mip: No such file"});
    reporter.job_finished();
    // C requires a repositioning call between writing to an update stream and reading from it.
    std::rewind(file);
    std::string text;
    char buffer[512];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    std::fclose(file);
    return text;
}

TEST(TerminalReporter, NamesThePieceAndErasesItsLine) {
    const std::string text = drawn({44, true});
    EXPECT_NE(text.find("\r\033[K" + progress_line(250, "script 07 of 26", 44)), std::string::npos)
        << text;
    EXPECT_NE(text.find("25.0%  picture 419 of 537"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\033[Kmorvick: res.mipが開けませんでした\n  /g/res.mip: No such file\n"),
              std::string::npos)
        << text;
}

// A dumb terminal gets no escape sequence: a shorter line is padded over the longer one.
TEST(TerminalReporter, ADumbTerminalGetsSpacesInsteadOfEscapes) {
    const std::string text = drawn({80, false});
    EXPECT_EQ(text.find('\033'), std::string::npos) << text;
    const std::string picture = progress_line(250, "picture 419 of 537", 80);
    const std::string output = progress_line(250, "output PDB", 80);
    // Guards the unsigned subtraction below: the lines are 59 and 51 characters long, so 8 spaces
    // of padding are expected.
    ASSERT_LT(output.size(), picture.size());
    EXPECT_NE(text.find("\r" + picture + "\r" + output +
                        std::string(picture.size() - output.size(), ' ') + "\r"),
              std::string::npos)
        << text;
    std::string blank(1, '\r');
    // The wipe covers the 59 columns of the longer line, although the text drawn last has only 51.
    blank.append(picture.size(), ' ');
    blank += "\rmorvick: ";
    EXPECT_NE(text.find(blank), std::string::npos) << text;
}

}  // namespace
}  // namespace morvick
