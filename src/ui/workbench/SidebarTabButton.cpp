/*
 * Pairs a sidebar button that remembers whether it is selected with an accessible interface that
 * reports it. The button's constructor registers a factory that Qt asks for the interface; the
 * interface reads isSelected() afresh at each query, and setSelected() announces a change.
 */
#include "ui/workbench/SidebarTabButton.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace rezuror {

namespace {

class SidebarTabButtonAccessible final : public QAccessibleWidget {
public:
    explicit SidebarTabButtonAccessible(SidebarTabButton* button)
        : QAccessibleWidget(button, QAccessible::PushButton)
    {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = static_cast<SidebarTabButton*>(widget())->isSelected();
        return state;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction() && widget()->isEnabled())
            static_cast<SidebarTabButton*>(widget())->click();
    }
};

QAccessibleInterface* sidebarTabButtonAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("rezuror::SidebarTabButton") && object &&
        object->isWidgetType())
        return new SidebarTabButtonAccessible(static_cast<SidebarTabButton*>(object));
    return nullptr;
}

} // namespace

SidebarTabButton::SidebarTabButton(QWidget* parent) : QPushButton(parent)
{
    // The function-local static registers the factory with the first button; later ones skip it.
    static const bool installed = [] {
        QAccessible::installFactory(sidebarTabButtonAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void SidebarTabButton::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    // The event names which state changed, not its new value, so selected_ is set before it is
    // sent: listeners read the value through state().
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace rezuror
