/*
 * Paints from back to front under one clip: the shadow's rings, the fill, then the stroke. One
 * rounded outline, computed from the present size, serves the fill, the stroke, the clip and the
 * mask that each resize sets anew.
 */
#include "ui/kit/ZanCalmCard.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace rezuror {

namespace {
constexpr qreal shadowBlur = 12.0;
constexpr qreal shadowOffsetY = 6.0;
} // namespace

ZanCalmCard::ZanCalmCard(qreal cornerRadius, QColor fill, QColor stroke, qreal lineWidth,
                         QColor shadow, QWidget* parent)
    : QWidget(parent), cornerRadius_(cornerRadius), fill_(std::move(fill)),
      stroke_(std::move(stroke)), lineWidth_(lineWidth), shadow_(std::move(shadow))
{
}

void ZanCalmCard::setStroke(QColor stroke, qreal lineWidth)
{
    stroke_ = std::move(stroke);
    lineWidth_ = lineWidth;
    update();
}

QPainterPath ZanCalmCard::shape() const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    return path;
}

void ZanCalmCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = shape();
    // The stroke is centred on this outline, so the clip leaves its inner half: a line width of 2
    // shows as 1.
    painter.setClipPath(path);
    // The shadow: the shape moved down, spread over the blur radius in fading rings.
    const int rings = 6;
    // From the widest ring, spread 12, down to 2 in steps of 2. Each has a sixth of the shadow's
    // opacity (0.30 gives 0.05), so it is darkest where all six overlap.
    for (int ring = rings; ring >= 1; --ring) {
        const qreal spread = shadowBlur * ring / rings;
        QColor colour = shadow_;
        colour.setAlphaF(shadow_.alphaF() / rings);
        QPainterPath blurred;
        blurred.addRoundedRect(QRectF(rect()).adjusted(-spread, -spread, spread, spread)
                                   .translated(0, shadowOffsetY),
                               cornerRadius_ + spread, cornerRadius_ + spread);
        painter.fillPath(blurred, colour);
    }
    painter.fillPath(path, fill_);
    QPen pen(stroke_, lineWidth_, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(path, pen);
}

// Children are cut off at the rounded edge too.
void ZanCalmCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The painter's clip does not reach child widgets; the mask does, in whole pixels.
    setMask(QRegion(shape().toFillPolygon().toPolygon()));
}

} // namespace rezuror
