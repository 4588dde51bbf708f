// The desktop window's rules that need no window: the default output folder,
// the version text, the processor flags and the dialog-unit conversion.
#include <QtTest>
#include <string>

#include "frontend/cpu_features.h"
#include "frontend/split_path.h"
#include "ui/default_output_folder.h"
#include "ui/dialog_units.h"
#include "frontend/version_text.h"

namespace morvick {

// Feeds plain functions made-up input and compares the results, so those answers do not depend on
// the machine. The version and processor tables are run by Qt Test, which calls a _data slot first
// and then the slot of the same name once per row. Other checks ask the real system: the folder
// probe, read_cpuid with probe_cpu_features, and the installed fonts.
class RulesTest : public QObject {
    Q_OBJECT

  private slots:
    void output_folder_is_the_programs_own_or_home() {
        auto writable = [](const std::string&) { return true; };
        auto read_only = [](const std::string&) { return false; };
        const PathRules posix = posix_path_rules();
        QCOMPARE(QString::fromStdString(
                     default_output_folder("/opt/conv/morvick", "/home/user", posix, writable)),
                 QStringLiteral("/opt/conv/"));
        QCOMPARE(QString::fromStdString(
                     default_output_folder("/usr/bin/morvick", "/home/user", posix, read_only)),
                 QStringLiteral("/home/user/"));
        // An installed program starts with the home folder even for a user who may write
        // into the system's program folders.
        for (const char* installed :
             {"/usr/bin/morvick", "/usr/local/bin/morvick", "/bin/morvick"}) {
            // The probe says yes here on purpose: the home folder has to come from where the
            // program lies, not from a failed write.
            QCOMPARE(QString::fromStdString(
                         default_output_folder(installed, "/home/user", posix, writable)),
                     QStringLiteral("/home/user/"));
        }
        QCOMPARE(QString::fromStdString(
                     default_output_folder("D:\\tools\\conv\\x.exe", "C:\\Users\\u",
                                           windows_path_rules(&has_no_lead_bytes), writable)),
                 QStringLiteral("D:\\tools\\conv\\"));
        // A program deep in a long folder writes there, not into a shortened folder.
        const std::string deep = "/" + std::string(300, 'd') + "/";
        QCOMPARE(default_output_folder(deep + "morvick", "/home/user", posix, writable), deep);
        std::string asked;
        // The result is dropped; what counts is that the probe is asked about the folder with its
        // closing separator, not about the program file.
        default_output_folder("/opt/conv/morvick", "/home/user", posix,
                              [&](const std::string& folder) {
                                  asked = folder;
                                  return true;
                              });
        QCOMPARE(QString::fromStdString(asked), QStringLiteral("/opt/conv/"));
        QVERIFY(folder_is_writable(QDir::tempPath().toStdString()));
        QVERIFY(!folder_is_writable("/nonexistent-morvick-folder/"));
    }

    void version_text_data() {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("text");
        QTest::newRow("this build") << 0 << 97 << "Version.0.97";
        // The minor number is padded to two digits, 5 to 05, but not cut: 345 in the next row
        // stays whole.
        QTest::newRow("minor below ten") << 1 << 5 << "Version.1.05";
        QTest::newRow("three digits") << 12 << 345 << "Version.12.345";
    }
    void version_text() {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(format_version_text(major, minor)), text);
    }

    void this_build_shows_version_0_97() {
        QCOMPARE(QString::fromStdString(program_version_text()), QStringLiteral("Version.0.97"));
    }

    void cpu_flags_data() {
        QTest::addColumn<bool>("has_cpuid");
        QTest::addColumn<uint>("max_standard");
        QTest::addColumn<uint>("standard_edx");
        QTest::addColumn<uint>("max_extended");
        QTest::addColumn<uint>("extended_edx");
        QTest::addColumn<bool>("mmx");
        QTest::addColumn<bool>("three_d_now");
        QTest::addColumn<bool>("sse");
        const uint all = kMmxBit | kSseBit;
        QTest::newRow("no cpuid") << false << 1u << all << 0x80000001u << kThreeDNowBit << false
                                  << false << false;
        // The feature bits are set, yet with no leaf 1 to hold them none may count, and 3DNow
        // falls with them.
        QTest::newRow("no leaf 1")
            << true << 0u << all << 0x80000001u << kThreeDNowBit << false << false << false;
        // Without MMX the other two are reported as absent too. The cast keeps the value a uint,
        // the type of its column, which Qt Test insists on.
        QTest::newRow("sse without mmx") << true << 1u << uint(kSseBit) << 0x80000001u
                                         << kThreeDNowBit << false << false << false;
        QTest::newRow("mmx and sse, no extended leaves")
            << true << 1u << all << 0x7FFFFFFFu << kThreeDNowBit << true << false << true;
        // The boundary: 0x80000000 is enough for the 3DNow bit to count, while 0x7FFFFFFF in the
        // row above is one short.
        QTest::newRow("only the first extended leaf")
            << true << 1u << all << 0x80000000u << kThreeDNowBit << true << true << true;
        QTest::newRow("mmx and 3dnow")
            << true << 2u << uint(kMmxBit) << 0x80000008u << kThreeDNowBit << true << true << false;
        // The bit next to the 3DNow one is set instead, so a test of the wrong bit would show.
        QTest::newRow("extended leaves without 3dnow")
            << true << 1u << all << 0x80000008u << (kThreeDNowBit >> 1) << true << false << true;
    }
    void cpu_flags() {
        QFETCH(bool, has_cpuid);
        QFETCH(uint, max_standard);
        QFETCH(uint, standard_edx);
        QFETCH(uint, max_extended);
        QFETCH(uint, extended_edx);
        const CpuFeatures features =
            cpu_features_from({has_cpuid, max_standard, standard_edx, max_extended, extended_edx});
        QTEST(features.has_mmx, "mmx");
        QTEST(features.has_3dnow, "three_d_now");
        QTEST(features.has_sse, "sse");
    }

    // A 32-bit x86 build checks no flags here, since neither branch is compiled for it; other
    // processors must report no cpuid and no features.
    void this_processor() {
        const CpuidAnswers answers = read_cpuid();
        const CpuFeatures features = probe_cpu_features();
#if defined(__x86_64__)
        // Every 64-bit x86 processor has MMX and SSE.
        QVERIFY(answers.has_cpuid);
        QVERIFY(features.has_mmx);
        QVERIFY(features.has_sse);
        QVERIFY(answers.max_extended_leaf >= kFirstExtendedLeaf);
#elif !defined(__i386__)
        QVERIFY(!answers.has_cpuid);
        QVERIFY(!features.has_mmx && !features.has_3dnow && !features.has_sse);
#endif
        Q_UNUSED(answers);
    }

    void dialog_units_to_pixels() {
        // Position and size are converted separately and rounded half away from zero.
        const DialogBaseUnits units{6, 12};
        QCOMPARE(map_dialog_rect(units, 0, 0, 223, 191), QRect(0, 0, 335, 287));
        // Horizontal values are units x 6 / 4, vertical ones units x 12 / 8. Here 5 gives 7.5, so
        // 8, and 215 gives 322.5, so 323; converting the right edge 220 in one go would give 330,
        // not 8 + 323 = 331.
        QCOMPARE(map_dialog_rect(units, 5, 135, 215, 20), QRect(8, 203, 323, 30));
        QCOMPARE(map_dialog_rect({7, 13}, 195, 55, 25, 14), QRect(341, 89, 44, 23));
        // -9 / 2 is -4.5, which goes to -5; rounding half up would give -4.
        QCOMPARE(mul_div(-3, 3, 2), -5);
    }

    void dialog_font_is_a_japanese_gothic_at_nine_points() {
        const QFont font = dialog_font();
        QCOMPARE(font.pointSize(), 9);
        // QFontInfo names the font Qt really picked, so this fails where none of the listed fonts
        // is installed, even if dialog_font() asks for one.
        const QString family = QFontInfo(font).family();
        const QStringList japanese{QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                                   QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")};
        QVERIFY2(japanese.contains(family), qPrintable(family));
        const DialogBaseUnits units = dialog_base_units(font);
        QVERIFY(units.x > 0 && units.y > units.x);
    }
};

}  // namespace morvick

QTEST_MAIN(morvick::RulesTest)
#include "rules_test.moc"
