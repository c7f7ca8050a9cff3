#pragma once

#include <QPixmap>

#include <functional>

class QPainter;
class QRectF;
class QWidget;

namespace rezuror {

// A widget's background drawn once into a pixmap and copied from there. The recording
// windows redraw many times a second while the user speaks, but only their level bars and
// clock change: a paint then copies the part of the background under them (a paint event's
// painter is clipped to what changed) instead of filling and stroking rounded paths again.
// Drawn anew when the widget's size or pixel ratio changes, or after `invalidate` (a change
// of colour).
class SurfacePixmap {
public:
    using Draw = std::function<void(QPainter&, const QRectF& area)>;

    void invalidate() { pixmap_ = QPixmap(); }
    // Paints `widget`'s background with `painter`; `draw` paints it over the widget's rect,
    // antialiased, when the pixmap must be made.
    void paint(QPainter& painter, const QWidget& widget, const Draw& draw);
    // How many times the background was drawn (for tests).
    int drawCount() const { return drawCount_; }

private:
    QPixmap pixmap_;
    int drawCount_ = 0;
};

} // namespace rezuror
