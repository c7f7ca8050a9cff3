#include "ui/kit/WidgetRetirement.h"

#include <QLayout>
#include <QWidget>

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

} // namespace

void retireWidget(QWidget* widget)
{
    if (!widget)
        return;
    widget->hide();
    if (QWidget* parent = widget->parentWidget(); parent && parent->layout())
        removeFrom(parent->layout(), widget);
    widget->deleteLater();
}

void retireLayoutItems(QLayout* layout)
{
    if (!layout)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* nested = item->layout()) {
            retireLayoutItems(nested);
        }
        delete item;
    }
}

} // namespace rezuror
