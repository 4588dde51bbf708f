#include <gtest/gtest.h>

#include <string>

#include "frontend/split_path.h"

namespace morvick {
namespace {

// 表 in Shift_JIS: its second byte has the code of the backslash.
const std::string kHyouSjis = "\x95\x5C";

struct FolderCase {
    const char* name;
    std::string path;
    std::string folder;
};

void expect_folders(const PathRules& rules, const std::vector<FolderCase>& cases) {
    for (const FolderCase& c : cases) {
        EXPECT_EQ(folder_of(c.path, rules), c.folder) << c.name;
    }
}

TEST(PathRules, WindowsFolderOfAPath) {
    expect_folders(
        windows_path_rules(&has_no_lead_bytes),
        {
            {"chosen file", "D:\\Game\\sc.mip", "D:\\Game\\"},
            {"drive root", "D:\\sc.mip", "D:\\"},
            {"drive without directory", "D:sc.mip", "D:"},
            {"no directory", "sc.mip", ""},
            {"folder keeps its separator", "C:\\Program Files\\hasuro\\MOORWREN VASTELIN\\",
             "C:\\Program Files\\hasuro\\MOORWREN VASTELIN\\"},
            {"slashes and backslashes", "C:/tools\\conv/x.exe", "C:/tools\\conv/"},
            {"utf-8 name", "C:\\u\\表示\\sc.mip", "C:\\u\\表示\\"},
            // Read without lead bytes, a trail byte 0x5C is taken for a separator.
            {"0x5C trail byte", "D:\\tools\\" + kHyouSjis, "D:\\tools\\\x95\\"},
        });
}

TEST(PathRules, WindowsShiftJisTrailByteIsNoSeparator) {
    expect_folders(
        windows_path_rules(&is_shift_jis_lead_byte),
        {
            {"folder name ending in 0x5C", "D:\\tools\\" + kHyouSjis, "D:\\tools\\"},
            {"folder then file", "D:\\" + kHyouSjis + "\\sc.mip", "D:\\" + kHyouSjis + "\\"},
            // A lead byte is no drive letter.
            {"lead byte before a colon", "\x95:\\x", "\x95:\\"},
        });
}

TEST(PathRules, PosixFolderOfAPath) {
    expect_folders(posix_path_rules(),
                   {
                       {"program", "/usr/local/bin/morvick", "/usr/local/bin/"},
                       {"root", "/morvick", "/"},
                       {"utf-8 name", "/home/u/表示/sc.mip", "/home/u/表示/"},
                       {"folder keeps its separator", "/mnt/game/", "/mnt/game/"},
                       {"no directory", "sc.mip", ""},
                       // A backslash and a colon are ordinary characters of a name.
                       {"backslash in a name", "/mnt/a\\b", "/mnt/"},
                       {"no drives", "D:sc.mip", ""},
                       {"windows-looking name", "D:\\Game\\sc.mip", ""},
                   });
}

TEST(PathRules, SplitKeepsDriveAndDirectoryApart) {
    const PathParts parts = split_path("D:\\Game\\sc.mip", windows_path_rules(&has_no_lead_bytes));
    EXPECT_EQ(parts.drive, "D:");
    EXPECT_EQ(parts.directory, "\\Game\\");
}

TEST(PathRules, JoinAppendsTheSystemsSeparator) {
    EXPECT_EQ(join_folder({"", "/mnt/palm"}, posix_path_rules()), "/mnt/palm/");
    EXPECT_EQ(join_folder({"D:", "\\palm"}, windows_path_rules(&has_no_lead_bytes)), "D:\\palm\\");
    EXPECT_EQ(join_folder({"D:", ""}, windows_path_rules(&has_no_lead_bytes)), "D:");
}

// A folder of 300 bytes: Windows keeps 255 of its directory and, cut short, the directory no
// longer ends with a separator, so joining adds a backslash; POSIX keeps all of it.
TEST(PathRules, ThreeHundredByteFolder) {
    const std::string name(296, 'a');
    const std::string windows_folder = "C:\\" + name + "\\";
    ASSERT_EQ(windows_folder.size(), 300u);
    const std::string cut =
        folder_of(windows_folder + "sc.mip", windows_path_rules(&has_no_lead_bytes));
    EXPECT_EQ(cut, "C:\\" + std::string(254, 'a') + "\\");
    EXPECT_EQ(cut.size(), 2u + 255u + 1u);

    const std::string posix_folder =
        "/" + std::string(148, 'a') + "/" + std::string(149, 'b') + "/";
    ASSERT_EQ(posix_folder.size(), 300u);
    EXPECT_EQ(folder_of(posix_folder + "sc.mip", posix_path_rules()), posix_folder);
}

TEST(PathRules, WindowsCutKeepsDoubleByteCharactersWhole) {
    // The double-byte character would straddle the limit, so it is left out whole.
    const std::string path = "\\" + std::string(253, 'b') + kHyouSjis + "c\\sc.mip";
    const PathParts parts = split_path(path, windows_path_rules(&is_shift_jis_lead_byte));
    EXPECT_EQ(parts.directory, "\\" + std::string(253, 'b'));
}

// UTF-8 paths for the wide-character functions: the limits count UTF-16 units, so a folder of
// Japanese names that the system takes whole is kept whole, and a cut never splits a character.
TEST(PathRules, WindowsUnicodeLimitsCountUtf16Units) {
    const PathRules rules = windows_unicode_path_rules();
    std::string kanji;
    for (int i = 0; i < 120; ++i) kanji += "表";  // 360 bytes, 120 units
    const std::string folder = "C:\\" + kanji + "\\";
    EXPECT_EQ(folder_of(folder + "sc.mip", rules), folder);

    struct Cut {
        const char* name;
        std::string directory;  // after the drive, without the file
        std::string kept;
    };
    std::string many;
    for (int i = 0; i < 300; ++i) many += "表";
    std::string kept_many;
    for (int i = 0; i < 254; ++i) kept_many += "表";
    const std::string emoji = "\xF0\x9F\x8E\xAE";  // one character, two units
    const Cut cuts[] = {
        // 255 units: the separator and 254 characters.
        {"three-byte characters", "\\" + many + "\\", "\\" + kept_many},
        // 253 units of ASCII, then a character of two units fits exactly.
        {"a pair that fits", "\\" + std::string(252, 'a') + emoji + "b\\",
         "\\" + std::string(252, 'a') + emoji},
        // One unit more and the pair is left out whole.
        {"a pair that does not fit", "\\" + std::string(253, 'a') + emoji + "b\\",
         "\\" + std::string(253, 'a')},
    };
    for (const Cut& c : cuts) {
        EXPECT_EQ(split_path("C:" + c.directory + "sc.mip", rules).directory, c.kept) << c.name;
    }
}

TEST(PathRules, ShiftJisLeadBytes) {
    for (int byte = 0; byte < 256; ++byte) {
        const bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        EXPECT_EQ(is_shift_jis_lead_byte(static_cast<unsigned char>(byte)), lead) << byte;
    }
}

// The window takes the native rules: on this system they must be the ones above.
TEST(PathRules, NativeRulesAreThoseOfTheBuildSystem) {
    const PathRules native = native_path_rules(&is_shift_jis_lead_byte);
    const std::string long_folder = "/" + std::string(300, 'a') + "/";
#ifdef _WIN32
    EXPECT_EQ(folder_of("D:\\" + kHyouSjis + "\\sc.mip", native), "D:\\" + kHyouSjis + "\\");
    EXPECT_EQ(folder_of(long_folder + "sc.mip", native).size(), 255u + 1u);
#else
    EXPECT_EQ(folder_of(long_folder + "sc.mip", native), long_folder);
    EXPECT_EQ(folder_of("/mnt/a\\b", native), "/mnt/");
#endif
}

}  // namespace
}  // namespace morvick
