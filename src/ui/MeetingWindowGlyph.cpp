#include "ui/MeetingWindowGlyph.h"

#include <QPainter>
#include <QPainterPath>

namespace rezuror {

MeetingWindowGlyph::MeetingWindowGlyph(Symbol symbol, int size, QColor colour, QWidget* parent)
    : QWidget(parent), symbol_(symbol), size_(size), colour_(colour)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void MeetingWindowGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 24-unit grid, scaled to the glyph's size.
    painter.scale(size_ / 24.0, size_ / 24.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour_);
    switch (symbol_) {
    case Symbol::peopleWithWave: {
        // The person behind, then the one in front, each a head over rounded shoulders.
        QColor behind = colour_;
        behind.setAlphaF(colour_.alphaF() * 0.55f);
        painter.setBrush(behind);
        painter.drawEllipse(QRectF(11.5, 3.5, 6, 6));
        painter.drawRoundedRect(QRectF(9.5, 11, 10, 7.5), 3.8, 3.8);
        painter.setBrush(colour_);
        painter.drawEllipse(QRectF(4.5, 6, 6.5, 6.5));
        painter.drawRoundedRect(QRectF(1.5, 14, 12.5, 8), 4, 4);
        // The sound wave beside them.
        QPen wave(colour_, 1.8, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(wave);
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(QRectF(16.5, 6.5, 5, 7), -60 * 16, 120 * 16);
        painter.drawArc(QRectF(17.5, 4, 6, 12), -60 * 16, 120 * 16);
        break;
    }
    case Symbol::pin: {
        // A push pin leaning right: the head, the collar and the needle.
        painter.translate(12, 12);
        painter.rotate(40);
        painter.drawRoundedRect(QRectF(-4, -10, 8, 7), 2, 2);
        painter.drawRect(QRectF(-6, -3.5, 12, 2.5));
        QPen needle(colour_, 1.8, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(needle);
        painter.drawLine(QPointF(0, -1), QPointF(0, 10));
        break;
    }
    }
}

} // namespace rezuror
