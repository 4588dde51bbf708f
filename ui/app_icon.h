#pragma once

#include <QIcon>

namespace morvick {

// Icon 102: the application's icon, drawn at 32 x 32 and 16 x 16 in 16 colours.
QIcon application_icon();

}  // namespace morvick
