#pragma once

#include <QFont>
#include <QRect>

#include "frontend/dialog_template.h"

namespace morvick {

// Pixels per 4 horizontal and per 8 vertical dialog units: the average character width and
// the character height of a dialog's font.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};

// The dialogs' font: the layout's face at its size where it is installed, otherwise the first
// installed Japanese UI font of the same shape.
QFont dialog_font();

// The average character width is taken over the 52 Latin letters, rounded, and the height is
// the font's full line height, as dialog templates have always been measured.
DialogBaseUnits dialog_base_units(const QFont& font);

// a * b / c rounded half away from zero, for c > 0.
int mul_div(int a, int b, int c);

// A rectangle given in dialog units, in pixels. Position and size are converted separately.
QRect map_dialog_rect(const DialogBaseUnits& units, int x, int y, int width, int height);
QRect map_dialog_rect(const DialogBaseUnits& units, const DialogRect& rect);

}  // namespace morvick
