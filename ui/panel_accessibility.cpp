#include "ui/panel_accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace morvick {

namespace {

// The toolkit's own interface for a selector names it by its entry on this desktop, leaving
// the label to the relation; this one takes the name from the label (the buddy) and gives
// the entry as the value. The opened list is its one child, as the toolkit has it.
class LabelledSelectorInterface : public QAccessibleWidget {
  public:
    explicit LabelledSelectorInterface(QComboBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return box()->currentText();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = box()->view()->isVisible();
        return state;
    }

    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == box()->view() ? 0 : -1;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction()) box()->showPopup();
    }

  private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* labelled_selector_interface(const QString& class_name, QObject* object) {
    if (class_name != QLatin1String(LabelledSelector::staticMetaObject.className())) {
        return nullptr;
    }
    auto* selector = qobject_cast<LabelledSelector*>(object);
    return selector ? new LabelledSelectorInterface(selector) : nullptr;
}

}  // namespace

LabelledSelector::LabelledSelector(QWidget* parent) : QComboBox(parent) {
    // The toolkit keeps one entry per factory, so each selector may ask again.
    QAccessible::installFactory(&labelled_selector_interface);
}

void label_panel_controls(const std::array<QWidget*, kPanelRoleCount>& controls) {
    for (const PanelLabelling& labelling : kPanelLabelling) {
        QWidget* control = controls[role_index(labelling.control)];
        auto* label = qobject_cast<QLabel*>(controls[role_index(labelling.label)]);
        if (!control || !label) continue;
        switch (labelling.use) {
            case LabelUse::name:
                label->setBuddy(control);
                break;
            case LabelUse::description:
                control->setAccessibleDescription(label->text());
                break;
        }
    }
}

}  // namespace morvick
