/*
 * Paints a rounded, outlined card in the look chosen at construction, which also decides whether a
 * shadow is attached.
 */
#include "ui/home/HomeCard.h"

#include "ui/kit/ZanCalmDesign.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

namespace rezuror {

namespace Palette = ZanCalmDesign::Palette;

HomeCard::HomeCard(Look look, QWidget* parent) : QFrame(parent), look_(look)
{
    if (look_ == Look::homeCard) {
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(18);
        shadow->setOffset(0, 4);
        shadow->setColor(Palette::shadow());
        // The widget takes ownership of the effect and holds only one at a time.
        setGraphicsEffect(shadow);
    }
}

void HomeCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = look_ == Look::presetCard ? 20 : 18;
    const qreal line = 0.8;
    // The outline is drawn centred on its path, so the path is moved in by half the line, 0.4 on
    // each side; otherwise the outer half would be clipped.
    const QRectF bounds = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius, radius);
    painter.fillPath(shape, look_ == Look::presetCard ? Palette::content() : Palette::surface());
    painter.setPen(QPen(Palette::stroke(), line));
    painter.drawPath(shape);
}

} // namespace rezuror
