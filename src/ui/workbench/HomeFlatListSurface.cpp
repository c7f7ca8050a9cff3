/*
 * Paints a rounded card behind one content widget, which a layout without margins stretches over
 * the whole surface.
 */
#include "ui/workbench/HomeFlatListSurface.h"

#include "ui/workbench/WorkbenchTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace rezuror {

HomeFlatListSurface::HomeFlatListSurface(QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
}

void HomeFlatListSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Inset by half the 0.8 pen, so that the outline's outer edge meets the widget's edge uncut: a
    // width of 100 gives a path 99.2 wide.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4), 18, 18);
    painter.fillPath(shape, WorkbenchTheme::cardBackground());
    painter.setPen(QPen(WorkbenchTheme::stroke(), 0.8));
    painter.drawPath(shape);
}

HomeFlatListSurface* homeFlatListSurface(QWidget* content)
{
    return new HomeFlatListSurface(content);
}

} // namespace rezuror
