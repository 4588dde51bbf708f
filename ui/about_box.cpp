/*
 * Builds the About box from the kAboutControls table. The constructor fixes the font and the
 * dialog units, create_controls makes a widget for each entry, places it and files it under its
 * role, and the values known only at run time are then filled in through those roles.
 */
#include "ui/about_box.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "ui/app_icon.h"
#include "ui/dialog_units.h"
#include "ui/qt_text.h"
#include "frontend/version_text.h"

namespace morvick {

namespace {

// A check box that only shows a value: clicking it leaves it as it is.
class DisplayCheckBox : public QCheckBox {
  public:
    DisplayCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

  protected:
    // Qt calls this on a click to move the box to its next state. setChecked does not go through
    // it, so create_controls can still set the value.
    void nextCheckState() override {}
};

}  // namespace

AboutBox::AboutBox(const CpuFeatures& cpu, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(from_utf8(kAboutCaption));
    // The order matters: the units are measured from the font, and create_controls places the
    // widgets by those units.
    setFont(dialog_font());
    units_ = dialog_base_units(font());
    create_controls(cpu);
    setFixedSize(map_dialog_rect(units_, 0, 0, kAboutWidth, kAboutHeight).size());
    // Works only after create_controls, which fills the array that control() reads.
    control(AboutRole::ok_button)->setFocus(Qt::OtherFocusReason);
}

// The box's realisation of each kind of control.
static QWidget* make_control(QWidget* parent, const AboutControl& entry) {
    const QString text = from_utf8(entry.text);
    switch (entry.kind) {
        case ControlKind::default_button:
        case ControlKind::push_button: {
            auto* button = new QPushButton(text, parent);
            // The default button is the one Enter presses in a dialog.
            button->setDefault(entry.kind == ControlKind::default_button);
            return button;
        }
        case ControlKind::check_box:
            return new DisplayCheckBox(text, parent);
        case ControlKind::icon:
            // Stays empty here; create_controls gives it the picture.
            return new QLabel(parent);
        case ControlKind::etched_rule:
        case ControlKind::sunken_rule: {
            auto* rule = new QFrame(parent);
            rule->setFrameShape(QFrame::HLine);
            rule->setFrameShadow(QFrame::Sunken);
            return rule;
        }
        case ControlKind::left_text_centred:
        case ControlKind::right_text_centred:
        case ControlKind::left_text:
        default: {
            auto* label = new QLabel(text, parent);
            // Only left_text sits at the top and only right_text_centred goes to the right. So
            // left_text_centred, like a kind without a case of its own, is left and vertically
            // centred.
            const Qt::Alignment vertical =
                entry.kind == ControlKind::left_text ? Qt::AlignTop : Qt::AlignVCenter;
            const Qt::Alignment horizontal =
                entry.kind == ControlKind::right_text_centred ? Qt::AlignRight : Qt::AlignLeft;
            label->setAlignment(horizontal | vertical);
            return label;
        }
    }
}

void AboutBox::create_controls(const CpuFeatures& cpu) {
    for (const AboutControl& entry : kAboutControls) {
        QWidget* control = make_control(this, entry);
        control->setGeometry(map_dialog_rect(units_, entry.rect));
        // The dialog owns the widget as its parent; the array only points to it. A role without an
        // entry stays null, and the casts below are used unchecked, so the table must hold each
        // role named there with a fitting kind.
        controls_[role_index(entry.role)] = control;
    }
    using enum AboutRole;
    connect(qobject_cast<QPushButton*>(control(ok_button)), &QPushButton::clicked, this,
            &QDialog::accept);

    // An icon control takes the size of its icon.
    auto* picture = qobject_cast<QLabel*>(control(icon));
    const QPixmap pixmap = application_icon().pixmap(32, 32);
    picture->setPixmap(pixmap);
    // Replaces the size from the table but keeps the position set in the loop.
    picture->resize(pixmap.size());

    // Overwrites the text that the table gave this label.
    qobject_cast<QLabel*>(control(version_text))
        ->setText(QString::fromStdString(program_version_text()));
    qobject_cast<QCheckBox*>(control(mmx_box))->setChecked(cpu.has_mmx);
    qobject_cast<QCheckBox*>(control(three_d_now_box))->setChecked(cpu.has_3dnow);
    qobject_cast<QCheckBox*>(control(sse_box))->setChecked(cpu.has_sse);
}

}  // namespace morvick
