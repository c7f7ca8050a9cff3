#pragma once

#include <QColor>
#include <QWidget>

namespace rezuror {

// The card look: a rounded rectangle filled with `fill` casting a `shadow` (blur 12, 6 down)
// behind its content and stroked with `stroke` over it, the whole clipped to the rounded
// shape last, so that the shadow and any content larger than the card are cut off at its
// edge.
class ZanCalmCard : public QWidget {
    Q_OBJECT
public:
    ZanCalmCard(qreal cornerRadius, QColor fill, QColor stroke, qreal lineWidth, QColor shadow,
                QWidget* parent = nullptr);

    qreal cornerRadius() const { return cornerRadius_; }
    // A card whose state changes its outline (an emphasized card) is redrawn with the new one.
    void setStroke(QColor stroke, qreal lineWidth);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPainterPath shape() const;

    qreal cornerRadius_;
    QColor fill_;
    QColor stroke_;
    qreal lineWidth_;
    QColor shadow_;
};

} // namespace rezuror
