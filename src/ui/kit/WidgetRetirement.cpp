#include "ui/kit/WidgetRetirement.h"

#include <QAbstractButton>
#include <QLayout>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>

namespace rezuror {

namespace {

// Removes the item of `widget` from `layout` or a layout nested in it.
bool removeFrom(QLayout* layout, QWidget* widget)
{
    for (int index = 0; index < layout->count(); ++index) {
        QLayoutItem* item = layout->itemAt(index);
        if (item->widget() == widget) {
            delete layout->takeAt(index);
            return true;
        }
        if (QLayout* nested = item->layout(); nested && removeFrom(nested, widget))
            return true;
    }
    return false;
}

// A screen reader's press, and a press of a button's shortcut, is an animated click: the
// button shows down and clicks a tenth of a second later. Deleted in between, it took its
// click with it, and the press did nothing: a view that made its rows again just after the
// press (its state changed at that moment) lost the user's choice.
constexpr std::chrono::milliseconds pressedButtonGrace{400};

bool holdsPressedButton(QWidget* widget)
{
    if (const auto* button = qobject_cast<QAbstractButton*>(widget); button && button->isDown())
        return true;
    const auto buttons = widget->findChildren<QAbstractButton*>();
    return std::any_of(buttons.begin(), buttons.end(),
                       [](const QAbstractButton* button) { return button->isDown(); });
}

// Deleted once the event loop is back, or once the button pressed in it has clicked. Whether
// one is pressed is asked before the widget hides: hiding may take the focus, and with it a
// button's pressed look.
void deleteWhenLeft(QWidget* widget, bool holdsPressedButton)
{
    if (holdsPressedButton) {
        QTimer::singleShot(pressedButtonGrace, widget, &QObject::deleteLater);
        return;
    }
    widget->deleteLater();
}

} // namespace

void retireWidget(QWidget* widget)
{
    if (!widget)
        return;
    const bool pressed = holdsPressedButton(widget);
    widget->hide();
    if (QWidget* parent = widget->parentWidget(); parent && parent->layout())
        removeFrom(parent->layout(), widget);
    deleteWhenLeft(widget, pressed);
}

void retireLayoutItems(QLayout* layout)
{
    if (!layout)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            const bool pressed = holdsPressedButton(widget);
            widget->hide();
            deleteWhenLeft(widget, pressed);
        } else if (QLayout* nested = item->layout()) {
            retireLayoutItems(nested);
        }
        delete item;
    }
}

} // namespace rezuror
