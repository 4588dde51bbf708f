/*
 * Checks that control characters come out as visible escapes while printable text, UTF-8 and
 * backslashes pass unchanged, as does a lead byte with nothing after it.
 */
#include "frontend/escape_controls.h"

#include <gtest/gtest.h>

#include <string>

namespace morvick {
namespace {

TEST(EscapeControls, ControlCharactersAreWrittenAsEscapes) {
    struct Case {
        std::string text;
        std::string shown;
    };
    // The NUL case gives its length, 7, because a plain literal would end at the NUL. The csi
    // literal is split so that the digits of 31m are not read as part of the hex escape.
    const Case cases[] = {
        {"game/sc.mip", "game/sc.mip"},
        {"x\nmorvick: fake.pdb: all good", "x\\nmorvick: fake.pdb: all good"},
        {"a\rb\tc", "a\\rb\\tc"},
        {"\x1b[2Jcleared", "\\x1b[2Jcleared"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        {"csi\xc2\x9b"
         "31m",
         "csi\\u009b31m"},                                 // C1 in UTF-8
        {"\xc2\xa0\xe3\x81\x82", "\xc2\xa0\xe3\x81\x82"},  // no-break space, hiragana
        {"C:\\Games\\x", "C:\\Games\\x"},                  // backslashes stay
        {"lead\xc2", "lead\xc2"},
    };
    for (const Case& c : cases) EXPECT_EQ(escape_controls(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace morvick
