/*
 * Builds a fixed-size dialog from a control table, where about_control() gives rectangles in
 * dialog units and starting texts by role. The constructor sets the font, derives the units from
 * it, and only then has create_controls() make the widgets, which add() places and files under
 * their role for control() to find. The widgets are children of the dialog, so Qt deletes them
 * with it.
 */
#include "ui/about_box.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "ui/app_icon.h"
#include "ui/dialog_units.h"
#include "ui/qt_text.h"
#include "ui/version_text.h"

namespace morvick {

namespace {

// A check box that only shows a value: clicking it leaves it as it is.
class DisplayCheckBox : public QCheckBox {
  public:
    DisplayCheckBox(const QString& text, bool checked, QWidget* parent) : QCheckBox(text, parent) {
        setChecked(checked);
    }

  protected:
    // A click asks for the next state here, so doing nothing keeps the mark; setChecked() in the
    // constructor does not pass through this call.
    void nextCheckState() override {}
};

}  // namespace

static QString initial_text(AboutRole role) {
    return from_utf8(about_control(role).text);
}

AboutBox::AboutBox(const CpuFeatures& cpu, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(from_utf8(kAboutCaption));
    setFont(dialog_font());
    units_ = dialog_base_units(font());
    create_controls(cpu);
    setFixedSize(map_dialog_rect(units_, 0, 0, kAboutWidth, kAboutHeight).size());
    control(AboutRole::ok_button)->setFocus(Qt::OtherFocusReason);
}

template <typename Control>
Control* AboutBox::add(AboutRole role, Control* control) {
    control->setGeometry(map_dialog_rect(units_, about_control(role).rect));
    controls_[role_index(role)] = control;
    return control;
}

void AboutBox::create_controls(const CpuFeatures& cpu) {
    using enum AboutRole;
    auto* ok = add(ok_button, new QPushButton(initial_text(ok_button), this));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // An icon control takes the size of its icon.
    auto* picture = add(icon, new QLabel(this));
    const QPixmap pixmap = application_icon().pixmap(32, 32);
    picture->setPixmap(pixmap);
    // add() has already applied the table's rectangle, so this keeps its corner and replaces only
    // its size.
    picture->resize(pixmap.size());

    add(program_name, new QLabel(initial_text(program_name), this));
    auto* version = add(version_text, new QLabel(initial_text(version_text), this));
    version->setText(QString::fromStdString(program_version_text()));
    add(credit_line, new QLabel(initial_text(credit_line), this));
    auto* rule = add(separator, new QFrame(this));
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);

    add(mmx_box, new DisplayCheckBox(initial_text(mmx_box), cpu.has_mmx, this));
    add(three_d_now_box, new DisplayCheckBox(initial_text(three_d_now_box), cpu.has_3dnow, this));
    add(sse_box, new DisplayCheckBox(initial_text(sse_box), cpu.has_sse, this));

    // Runs last because findChildren() sees only labels that already exist; the icon's label is
    // included, while the separator, a plain QFrame, is not.
    for (QLabel* label : findChildren<QLabel*>()) label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

}  // namespace morvick
