#include "ui/settings/SettingsCalmCard.h"

#include "ui/kit/ZanCalmDesign.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace rezuror {

SettingsCalmCard::SettingsCalmCard(qreal padding, QWidget* parent)
    : QWidget(parent), padding_(padding), content_(new QVBoxLayout(this))
{
    const int inset = static_cast<int>(std::lround(padding));
    content_->setContentsMargins(inset, inset, inset, inset);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The shadow follows what the card paints, which is the opaque rounded shape with its
    // rows on it: so it is the shape's shadow.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(14);
    shadow->setOffset(0, 8);
    shadow->setColor(ZanCalmDesign::Palette::shadow());
    setGraphicsEffect(shadow);
}

void SettingsCalmCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal lineWidth = 0.8;
    const QRectF shape = QRectF(rect()).adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2,
                                                 -lineWidth / 2);
    QPainterPath path;
    path.addRoundedRect(shape, cornerRadius, cornerRadius);
    painter.fillPath(path, ZanCalmDesign::Palette::surface());
    painter.strokePath(path, QPen(ZanCalmDesign::Palette::stroke(), lineWidth));
}

} // namespace rezuror
