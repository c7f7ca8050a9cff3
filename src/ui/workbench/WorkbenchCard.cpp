/*
 * Draws a widget as a rounded card in two layers: the card fills the background behind its
 * content, and a child overlay paints the accent strip and outline above it. The overlay holds no
 * look of its own but asks the card for style and stroke at each paint. Background, outline and
 * mask share one path and radius, which keeps their edges together, and each resize refits the
 * overlay and the mask.
 */
#include "ui/workbench/WorkbenchCard.h"

#include "ui/workbench/WorkbenchTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

namespace rezuror {

namespace {

QPainterPath roundedShape(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

// Drawn above the content: the strip and the outline.
class CardModifier::Overlay final : public QWidget {
public:
    explicit Overlay(CardModifier& card) : QWidget(&card), card_(card)
    {
        // The overlay covers the whole content, so without this it would take the clicks meant for
        // the widgets below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = roundedShape(QRectF(rect()), cornerRadius);
        painter.setClipPath(shape);
        if (card_.style().kind == CardStyle::Kind::highlighted) {
            // Rounded on the leading side only, by the clip to the card's own corners.
            painter.fillRect(QRectF(0, 0, 3, height()), card_.style().accent);
        }
        // Stroked on the path's centre line; the clip cuts the outer half.
        painter.setPen(QPen(card_.strokeColor(), card_.strokeWidth()));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }

private:
    CardModifier& card_;
};

CardModifier::CardModifier(QWidget* content, CardStyle style, bool emphasized, QWidget* parent)
    : QWidget(parent), content_(content), style_(std::move(style)), emphasized_(emphasized)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    // Kept out of the layout, which would otherwise place it beneath the content instead of over
    // it; resizeEvent sets its geometry.
    overlay_ = new Overlay(*this);
    overlay_->raise();
}

QColor CardModifier::strokeColor() const
{
    return emphasized_ ? WorkbenchTheme::withOpacity(WorkbenchTheme::accentBlue(), 0.22)
                       : WorkbenchTheme::stroke();
}

qreal CardModifier::strokeWidth() const
{
    // The overlay's clip cuts half of this away, so about 0.5 shows when emphasized and 0.4
    // otherwise.
    return emphasized_ ? 1.0 : 0.8;
}

void CardModifier::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedShape(QRectF(rect()), cornerRadius), WorkbenchTheme::cardBackground());
}

void CardModifier::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    overlay_->setGeometry(rect());
    overlay_->raise();
    // Children are clipped to the rounded shape too.
    setMask(QRegion(roundedShape(QRectF(rect()), cornerRadius).toFillPolygon().toPolygon()));
}

CardModifier* card(QWidget* content, CardStyle style, bool emphasized)
{
    // Made without a parent: the caller must put the card in a layout or give it one, and the
    // content then goes with the card.
    return new CardModifier(content, std::move(style), emphasized);
}

} // namespace rezuror
