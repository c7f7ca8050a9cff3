#include "ui/ScrollAreaAccessibleInterface.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace rezuror {

namespace {

QAccessibleInterface* scrollAreaInterfaceFactory(const QString& className, QObject* object)
{
    // Only the class names the toolkit answers with its scroll-area interface: views with an
    // interface of their own (text edits, item views) are matched by their own class name
    // first, further down the class chain, and never get here.
    if (className != QLatin1String("QScrollArea") &&
        className != QLatin1String("QAbstractScrollArea"))
        return nullptr;
    auto* area = qobject_cast<QAbstractScrollArea*>(object);
    return area ? new ScrollAreaAccessibleInterface(area) : nullptr;
}

} // namespace

ScrollAreaAccessibleInterface::ScrollAreaAccessibleInterface(QAbstractScrollArea* area)
    : QAccessibleWidget(area, QAccessible::Client)
{
}

QAbstractScrollArea* ScrollAreaAccessibleInterface::scrollArea() const
{
    return static_cast<QAbstractScrollArea*>(object());
}

QWidgetList ScrollAreaAccessibleInterface::accessibleChildren() const
{
    QWidgetList children;
    QAbstractScrollArea* area = scrollArea();
    if (!area)
        return children;
    if (QWidget* viewport = area->viewport())
        children.append(viewport);
    for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
        if (bar && bar->isVisible() && bar->parentWidget())
            children.append(bar->parentWidget());
    if (QWidget* corner = area->cornerWidget(); corner && corner->isVisible())
        children.append(corner);
    return children;
}

QAccessibleInterface* ScrollAreaAccessibleInterface::child(int index) const
{
    const QWidgetList children = accessibleChildren();
    if (index < 0 || index >= children.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(children.at(index));
}

int ScrollAreaAccessibleInterface::childCount() const
{
    return static_cast<int>(accessibleChildren().size());
}

int ScrollAreaAccessibleInterface::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child || !child->object())
        return -1;
    return static_cast<int>(accessibleChildren().indexOf(qobject_cast<QWidget*>(child->object())));
}

QAccessibleInterface* ScrollAreaAccessibleInterface::childAt(int x, int y) const
{
    QAbstractScrollArea* area = scrollArea();
    if (!area || !area->isVisible())
        return nullptr;
    const QWidgetList children = accessibleChildren();
    for (QWidget* candidate : children)
        if (QRect(candidate->mapToGlobal(QPoint(0, 0)), candidate->size()).contains(x, y))
            return QAccessible::queryAccessibleInterface(candidate);
    return nullptr;
}

bool ScrollAreaAccessibleInterface::isValid() const
{
    return QAccessibleWidget::isValid() && scrollArea() && scrollArea()->viewport();
}

void installScrollAreaAccessibility()
{
    // Factories installed later are asked first, so this one comes before the toolkit's.
    QAccessible::installFactory(&scrollAreaInterfaceFactory);
}

} // namespace rezuror
