#pragma once

namespace morvick {

// Guards the start of the toolkit, while the QApplication is made: the toolkit's messages are
// held back meanwhile, and when it cannot open a display (its fatal message, after which it
// would abort), the program prints kNoDisplayText as its one line and exits with 1 instead.
// Once the guard goes, the messages held back are printed and the toolkit's own handling is
// back. One guard at a time, on the main thread.
class DisplayStartGuard {
  public:
    DisplayStartGuard();
    ~DisplayStartGuard();
    DisplayStartGuard(const DisplayStartGuard&) = delete;
    DisplayStartGuard& operator=(const DisplayStartGuard&) = delete;
};

}  // namespace morvick
