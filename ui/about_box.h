#pragma once

#include <QDialog>
#include <array>

#include "frontend/about_controls.h"
#include "frontend/cpu_features.h"
#include "ui/dialog_units.h"

namespace morvick {

// The About box: program name, version, credit line and the processor features, shown on
// check boxes that the user cannot change. OK, Enter and Escape close it.
class AboutBox : public QDialog {
    Q_OBJECT

  public:
    AboutBox(const CpuFeatures& cpu, QWidget* parent = nullptr);

    QWidget* control(AboutRole role) const { return controls_[role_index(role)]; }

  private:
    void create_controls(const CpuFeatures& cpu);

    DialogBaseUnits units_;
    std::array<QWidget*, kAboutRoleCount> controls_{};
};

}  // namespace morvick
