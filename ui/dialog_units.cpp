/*
 * Turns a layout drawn in dialog units into pixels: the chosen font is measured into base units,
 * and every rectangle is then scaled by them through mul_div.
 */
#include "ui/dialog_units.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

#include "ui/qt_text.h"

namespace morvick {

QFont dialog_font() {
    // Proportional gothic faces first, like the one the layout was drawn with.
    static const std::string_view kPreferred[] = {
        kDialogFontFace, "MS PGothic", "IPAPGothic", "IPAGothic", "VL PGothic", "Noto Sans CJK JP"};
    QStringList installed;
    for (std::string_view family : kPreferred) {
        const QString name = from_utf8(family);
        if (QFontDatabase::hasFamily(name)) installed << name;
    }
    QFont font;
    // With none installed, the font keeps the application's default family.
    if (!installed.isEmpty()) font.setFamilies(installed);
    font.setPointSize(kDialogFontPoints);
    font.setWeight(QFont::Normal);
    return font;
}

DialogBaseUnits dialog_base_units(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Dividing 52 letters' total by 26 gives twice the average, so adding 1 and halving rounds it:
    // 390 gives 15, then 8.
    return {(letters / 26 + 1) / 2, metrics.height()};
}

int mul_div(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    // Division truncates towards zero, so the half takes the product's sign: -5 * 6 / 4 gives -32
    // / 4 = -8.
    const long long rounded = product >= 0 ? (product + half) / c : (product - half) / c;
    return static_cast<int>(rounded);
}

QRect map_dialog_rect(const DialogBaseUnits& units, int x, int y, int width, int height) {
    // Rounded separately, edges can differ by a pixel: at units.x 6, x 1 plus width 1 ends at 4,
    // but x 2 maps to 3.
    return QRect(mul_div(x, units.x, 4), mul_div(y, units.y, 8), mul_div(width, units.x, 4),
                 mul_div(height, units.y, 8));
}

QRect map_dialog_rect(const DialogBaseUnits& units, const DialogRect& rect) {
    return map_dialog_rect(units, rect.x, rect.y, rect.width, rect.height);
}

}  // namespace morvick
