#pragma once

#include <QFont>
#include <QString>

class QMessageBox;
class QStyle;

namespace morvick {

// The width a window needs for the desktop's frame to show its whole caption: the caption
// in the title font beside the frame's buttons (the window menu, minimise, maximise and
// close), as the style lays out a title bar. The desktop's own frame is not known to the
// program; the style's title bar, with every button a frame may show, stands in for it.
int caption_room(const QString& caption, const QStyle& style);

// The title font: the desktop's, where it names one, in bold, as window frames draw titles.
QFont title_font();

// Makes a message box at least as wide as its caption needs; it is otherwise as wide as its
// text and buttons, which for a short message leaves the caption cut to "...".
void fit_caption(QMessageBox& box);

}  // namespace morvick
