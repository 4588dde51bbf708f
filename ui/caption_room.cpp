#include "ui/caption_room.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOptionTitleBar>

namespace morvick {

QFont title_font() {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return font;
}

int caption_room(const QString& caption, const QStyle& style) {
    QStyleOptionTitleBar bar;
    bar.text = caption;
    bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    bar.subControls = QStyle::SC_All;
    // Wide enough for any caption; what the buttons take is the same at every width.
    constexpr int kWide = 4096;
    bar.rect = QRect(0, 0, kWide, style.pixelMetric(QStyle::PM_TitleBarHeight, &bar));
    const QRect label = style.subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarLabel);
    const int buttons = kWide - label.width();
    return QFontMetrics(title_font()).horizontalAdvance(caption) + buttons;
}

void fit_caption(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    // A message box sets its own fixed size from its layout's minimum width when it is shown;
    // a spacer across the layout's columns raises that minimum.
    const int width = caption_room(box.windowTitle(), *box.style());
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace morvick
