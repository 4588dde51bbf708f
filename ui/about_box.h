#pragma once

#include <QDialog>

#include "ui/cpu_features.h"

namespace morvick {

enum AboutControlId : int {
    kAboutOkId = 1,
    kVersionTextId = 1000,
    kMmxBoxId = 1001,
    kThreeDNowBoxId = 1002,
    kSseBoxId = 1003,
};

inline constexpr const char* kAboutCaption = "About tullbrak utility...";

// The About box: program name, version, credit line and the processor features, shown on
// check boxes that the user cannot change. OK, Enter and Escape close it.
class AboutBox : public QDialog {
    Q_OBJECT

  public:
    AboutBox(const CpuFeatures& cpu, QWidget* parent = nullptr);

    QWidget* control(int id) const;
};

}  // namespace morvick
