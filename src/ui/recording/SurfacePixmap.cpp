/*
 * Keeps a widget's background as a pixmap, redraws it through the caller's function when size or
 * pixel ratio changed, and copies it out.
 */
#include "ui/recording/SurfacePixmap.h"

#include <QPainter>
#include <QWidget>

namespace rezuror {

void SurfacePixmap::paint(QPainter& painter, const QWidget& widget, const Draw& draw)
{
    const qreal ratio = widget.devicePixelRatioF();
    // At a ratio of 1.5, a widget of 100 by 40 needs 150 by 60.
    const QSize pixels = widget.size() * ratio;
    if (pixmap_.isNull() || pixmap_.size() != pixels || pixmap_.devicePixelRatio() != ratio) {
        pixmap_ = QPixmap(pixels);
        pixmap_.setDevicePixelRatio(ratio);
        pixmap_.fill(Qt::transparent);
        QPainter canvas(&pixmap_);
        canvas.setRenderHint(QPainter::Antialiasing);
        draw(canvas, QRectF(QPointF(0, 0), QSizeF(widget.size())));
        ++drawCount_;
    }
    painter.drawPixmap(0, 0, pixmap_);
}

} // namespace rezuror
