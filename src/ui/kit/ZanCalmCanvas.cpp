/*
 * Fills the widget on each paint with a diagonal gradient computed from its present size and
 * palette, so a new size or scheme needs no more than a repaint.
 */
#include "ui/kit/ZanCalmCanvas.h"

#include "ui/kit/ZanCalmDesign.h"

#include <QLinearGradient>
#include <QPainter>

namespace rezuror {

ZanCalmCanvas::ZanCalmCanvas(QWidget* parent) : QWidget(parent) {}

void ZanCalmCanvas::paintEvent(QPaintEvent*)
{
    namespace Palette = ZanCalmDesign::Palette;
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0.0, Palette::canvas());
    gradient.setColorAt(0.5, Palette::canvasDeep());
    gradient.setColorAt(1.0, Palette::canvasLift());
    QPainter(this).fillRect(rect(), gradient);
}

} // namespace rezuror
