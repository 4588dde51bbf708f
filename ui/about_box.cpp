#include "ui/about_box.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "ui/app_icon.h"
#include "ui/dialog_units.h"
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
    void nextCheckState() override {}
};

}  // namespace

// Dialog size in dialog units.
static constexpr int kAboutWidth = 183;
static constexpr int kAboutHeight = 75;

AboutBox::AboutBox(const CpuFeatures& cpu, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(QString::fromUtf8(kAboutCaption));
    setFont(dialog_font());
    const DialogBaseUnits units = dialog_base_units(font());
    auto place = [&](QWidget* widget, const QString& name, int x, int y, int width, int height) {
        widget->setObjectName(name);
        widget->setGeometry(map_dialog_rect(units, x, y, width, height));
    };

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    place(ok, QStringLiteral("id1"), 130, 45, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // An icon control takes the size of its icon.
    auto* icon = new QLabel(this);
    const QPixmap picture = application_icon().pixmap(32, 32);
    icon->setPixmap(picture);
    place(icon, QStringLiteral("icon"), 5, 5, 20, 20);
    icon->resize(picture.size());

    place(new QLabel(QStringLiteral("morvick"), this), QStringLiteral("program_name"), 35, 5, 70,
          10);
    auto* version = new QLabel(QStringLiteral("Version.0.00"), this);
    place(version, QStringLiteral("id1000"), 115, 5, 50, 10);
    version->setText(QString::fromStdString(program_version_text()));
    place(new QLabel(QStringLiteral("Programmed by KEVRIN"), this), QStringLiteral("credit"), 35,
          20, 140, 10);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    place(rule, QStringLiteral("separator"), 5, 35, 170, 1);

    place(new DisplayCheckBox(QStringLiteral("MMX support"), cpu.has_mmx, this),
          QStringLiteral("id1001"), 10, 40, 75, 10);
    place(new DisplayCheckBox(QStringLiteral("3DNow! support"), cpu.has_3dnow, this),
          QStringLiteral("id1002"), 10, 50, 75, 10);
    place(new DisplayCheckBox(QStringLiteral("SSE support"), cpu.has_sse, this),
          QStringLiteral("id1003"), 10, 60, 75, 10);

    for (QLabel* label : findChildren<QLabel*>()) label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFixedSize(map_dialog_rect(units, 0, 0, kAboutWidth, kAboutHeight).size());
    ok->setFocus(Qt::OtherFocusReason);
}

QWidget* AboutBox::control(int id) const {
    return findChild<QWidget*>(control_name(id), Qt::FindDirectChildrenOnly);
}

}  // namespace morvick
