/*
 * Arranges items from left to right at their size hints and starts a new row when the next one
 * would pass the available width. The arithmetic sits in two functions that work on plain sizes:
 * sizeThatFits measures the block and placeSubviews gives each item's corner. Both must break rows
 * by the same rule, or the reported height would not match the rows drawn. The layout overrides
 * feed them from itemSizes, which leaves out empty items such as hidden widgets.
 */
#include "ui/panels/WSFlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace rezuror {

WSFlowLayout::WSFlowLayout(int spacing, int lineSpacing, QWidget* parent)
    : QLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

WSFlowLayout::~WSFlowLayout()
{
    // The layout owns its items. takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

QSize WSFlowLayout::sizeThatFits(std::optional<int> width, const std::vector<QSize>& sizes,
                                 int spacing, int lineSpacing)
{
    // With width 100, spacing 10, line spacing 5 and items 50, 40 and 30 wide, all 20 high, the
    // second item ends exactly at 100 and stays. The third would end at 140, so it starts a row at
    // y 25, and the height is 45.
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    int widest = 0;
    for (const QSize& size : sizes) {
        // Strictly greater: an edge that falls exactly on the width stays in its row.
        if (width && x > 0 && x + size.width() > *width) {
            // The test for x above 0 keeps an item wider than the whole width from leaving an
            // empty row before it.
            y += rowHeight + lineSpacing;
            x = 0;
            rowHeight = 0;
        }
        x += size.width() + spacing;
        // x already includes the gap after this item, which is not part of the row's width.
        widest = std::max(widest, x - spacing);
        rowHeight = std::max(rowHeight, size.height());
    }
    // A given width is returned unchanged, even if an item is wider. No items and no width give 0
    // by 0.
    return {width ? *width : widest, y + rowHeight};
}

std::vector<QPoint> WSFlowLayout::placeSubviews(const QRect& bounds,
                                                const std::vector<QSize>& sizes, int spacing,
                                                int lineSpacing)
{
    std::vector<QPoint> corners;
    int x = bounds.x();
    int y = bounds.y();
    int rowHeight = 0;
    // The exclusive trailing edge, as a width measured from the leading one.
    const int maxX = bounds.x() + bounds.width();
    for (const QSize& size : sizes) {
        // The same break rule as in sizeThatFits, shifted by the leading edge of the bounds.
        if (x > bounds.x() && x + size.width() > maxX) {
            x = bounds.x();
            y += lineSpacing + rowHeight;
            rowHeight = 0;
        }
        corners.emplace_back(x, y);
        x += size.width() + spacing;
        rowHeight = std::max(rowHeight, size.height());
    }
    return corners;
}

void WSFlowLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
}

int WSFlowLayout::count() const
{
    return static_cast<int>(items_.size());
}

QLayoutItem* WSFlowLayout::itemAt(int index) const
{
    // An index out of range must give null, since Qt walks a layout's items until it gets one.
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* WSFlowLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

std::vector<QSize> WSFlowLayout::itemSizes() const
{
    std::vector<QSize> sizes;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty())
            sizes.push_back(item->sizeHint());
    return sizes;
}

QSize WSFlowLayout::sizeHint() const
{
    // Without a width nothing wraps, so the preferred size is a single row.
    return sizeThatFits(std::nullopt, itemSizes(), spacing_, lineSpacing_);
}

QSize WSFlowLayout::minimumSize() const
{
    // Narrow enough for the widest single item; the height follows the width given.
    int widest = 0;
    for (const QSize& size : itemSizes())
        widest = std::max(widest, size.width());
    return {widest, heightForWidth(widest)};
}

int WSFlowLayout::heightForWidth(int width) const
{
    return sizeThatFits(width, itemSizes(), spacing_, lineSpacing_).height();
}

void WSFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    // Filtered by the same test as itemSizes, so that index i means the same item in `shown`,
    // `sizes` and `corners`.
    std::vector<QLayoutItem*> shown;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty())
            shown.push_back(item);
    const std::vector<QSize> sizes = itemSizes();
    const std::vector<QPoint> corners = placeSubviews(rect, sizes, spacing_, lineSpacing_);
    for (std::size_t i = 0; i < shown.size(); ++i)
        shown[i]->setGeometry(QRect(corners[i], sizes[i]));
}

} // namespace rezuror
