#pragma once

namespace morvick {

// A rectangle in dialog units: horizontal units are quarters of the dialog font's average
// character width, vertical units eighths of its height.
struct DialogRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The identifier of a control that sends no commands and is never addressed by number.
inline constexpr int kNoControlId = -1;

}  // namespace morvick
