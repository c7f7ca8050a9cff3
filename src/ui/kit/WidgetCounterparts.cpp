/*
 * Finds a widget's twin in a second tree by its path of child indexes, and uses that to hand
 * scroll positions over. The path is gathered upwards from the widget and then walked downwards in
 * both trees at once, ending at the first difference. A position that does not fit yet waits on
 * the new bar.
 */
#include "ui/kit/WidgetCounterparts.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QPointer>
#include <QScrollBar>

#include <cstring>

namespace rezuror {

namespace {

QList<QWidget*> childWidgets(const QWidget* parent)
{
    // Direct children in their stacking order, which raise() and lower() change: both trees must
    // have the same order for an index to mean the same place.
    return parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
}

// Gives `bar` the position `wanted` now, or once its range reaches it; gives up when the user
// scrolls it (the user's position wins) or when the bar goes.
void carryValue(int wanted, QScrollBar* bar)
{
    // The bar clamps to its range: 300 wanted with a maximum of 100 gives 100, so the wait below
    // begins.
    bar->setValue(wanted);
    if (bar->value() == wanted)
        return;
    // Owns both connections; deleting it ends the wait, as does the end of the bar.
    auto* waiting = new QObject(bar);
    QObject::connect(bar, &QScrollBar::rangeChanged, waiting, [bar, waiting, wanted] {
        bar->setValue(wanted);
        if (bar->value() == wanted)
            waiting->deleteLater();
    });
    // setValue does not emit this signal, so the carrying itself never ends the wait.
    QObject::connect(bar, &QScrollBar::actionTriggered, waiting, &QObject::deleteLater);
}

} // namespace

QWidget* WidgetCounterparts::counterpart(const QWidget* fromRoot, const QWidget* widget,
                                         QWidget* toRoot)
{
    if (!fromRoot || !widget || !toRoot)
        return nullptr;
    // Indexes from the root down: {2, 0} is the first child of the third child. For the root
    // itself it stays empty and `toRoot` is returned.
    QList<int> place;
    const QWidget* step = widget;
    for (; step && step != fromRoot; step = step->parentWidget()) {
        const QWidget* parent = step->parentWidget();
        if (!parent)
            return nullptr;
        place.prepend(int(childWidgets(parent).indexOf(const_cast<QWidget*>(step))));
    }
    if (step != fromRoot)
        return nullptr;
    const QWidget* from = fromRoot;
    QWidget* to = toRoot;
    for (const int index : place) {
        const QList<QWidget*> fromChildren = childWidgets(from);
        const QList<QWidget*> toChildren = childWidgets(to);
        if (index < 0 || index >= toChildren.size() || fromChildren.size() != toChildren.size())
            return nullptr;
        from = fromChildren[index];
        to = toChildren[index];
        if (std::strcmp(from->metaObject()->className(), to->metaObject()->className()) != 0)
            return nullptr;
    }
    return to;
}

void WidgetCounterparts::carryScrollPositions(const QWidget* fromRoot, QWidget* toRoot)
{
    if (!fromRoot || !toRoot)
        return;
    for (const QAbstractScrollArea* area : fromRoot->findChildren<QAbstractScrollArea*>()) {
        auto* made = qobject_cast<QAbstractScrollArea*>(counterpart(fromRoot, area, toRoot));
        if (!made)
            continue;
        carryValue(area->verticalScrollBar()->value(), made->verticalScrollBar());
        carryValue(area->horizontalScrollBar()->value(), made->horizontalScrollBar());
    }
}

} // namespace rezuror
