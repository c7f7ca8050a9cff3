#pragma once

#include <QAccessibleWidget>
#include <QWidgetList>

class QAbstractScrollArea;

namespace rezuror {

// What a screen reader sees of a scroll area: its viewport, then each scroll bar's container
// and the corner widget while they show. The toolkit's own interface for scroll areas hands
// out a child by its index without a bounds check, and a screen reader keeps the count it
// read: once a bar hides (its window changes page, the content fits again) the next request
// for the old last child read past the list and ended the program. This one answers such a
// request with no child.
class ScrollAreaAccessibleInterface final : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessibleInterface(QAbstractScrollArea* area);

    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    bool isValid() const override;

private:
    QAbstractScrollArea* scrollArea() const;
    QWidgetList accessibleChildren() const;
};

// Makes every scroll area of the program (the plain and the abstract ones the toolkit would
// give its own interface) answer through ScrollAreaAccessibleInterface. Call once, after the
// application object exists and before a screen reader asks for a scroll area.
void installScrollAreaAccessibility();

} // namespace rezuror
