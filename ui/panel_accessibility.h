#pragma once

#include <QComboBox>
#include <QWidget>
#include <array>

#include "frontend/panel_controls.h"

namespace morvick {

// A selector that a screen reader names by its label, as it names the folder fields, rather
// than by its current entry; the entry is its value.
class LabelledSelector : public QComboBox {
    Q_OBJECT

  public:
    explicit LabelledSelector(QWidget* parent = nullptr);
};

// Ties each control of the panel to the label that tells what it is for: a label names its
// control (and is its buddy, which gives a screen reader the label relation); a browse button
// keeps its visible text as its name and takes the label of its folder as its description.
void label_panel_controls(const std::array<QWidget*, kPanelRoleCount>& controls);

}  // namespace morvick
