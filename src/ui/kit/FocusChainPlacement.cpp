/*
 * Moves one subtree's tab-focusable widgets to just before another's first one, keeping their
 * order. Qt's focus chain is a ring through the window, so each full walk stops on returning to
 * its start.
 */
#include "ui/kit/FocusChainPlacement.h"

#include <QList>
#include <QWidget>

namespace rezuror {

namespace {

bool takesTabFocus(const QWidget* widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) != 0;
}

bool isWithin(const QWidget* widget, const QWidget* subtree)
{
    return widget == subtree || subtree->isAncestorOf(widget);
}

// The first tab-focusable widget of `subtree` in the window's focus chain, if it has one.
QWidget* firstFocusableOf(QWidget* subtree)
{
    QWidget* widget = subtree;
    do {
        if (isWithin(widget, subtree) && takesTabFocus(widget))
            return widget;
        widget = widget->nextInFocusChain();
    } while (widget != subtree);
    return nullptr;
}

} // namespace

void placeInFocusChainBefore(QWidget* subtree, QWidget* successor)
{
    if (!subtree || !successor || subtree->window() != successor->window())
        return;
    // Collected before anything moves, because setTabOrder() relinks the ring being walked.
    QList<QWidget*> moving;
    QWidget* widget = subtree;
    do {
        if (isWithin(widget, subtree) && takesTabFocus(widget))
            moving << widget;
        widget = widget->nextInFocusChain();
    } while (widget != subtree);
    QWidget* next = firstFocusableOf(successor);
    if (moving.isEmpty() || !next)
        return;
    // The tab-focusable widget just before the successor's, outside both.
    QWidget* anchor = next->previousInFocusChain();
    while (anchor != next &&
           (isWithin(anchor, subtree) || isWithin(anchor, successor) || !takesTabFocus(anchor)))
        anchor = anchor->previousInFocusChain();
    // The walk came full circle: no tab stop lies outside both subtrees, so the order stays as it
    // is.
    if (anchor == next)
        return;
    // Each moved widget anchors the next: with A before successor S, moving M1 and M2 gives A, M1,
    // M2, S.
    for (QWidget* moved : moving) {
        QWidget::setTabOrder(anchor, moved);
        anchor = moved;
    }
}

} // namespace rezuror
