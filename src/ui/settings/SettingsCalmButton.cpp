/*
 * Paints a capsule-shaped push button by itself, without the style's button drawing. The
 * constructor fixes the label font, sizeHint() measures the text in that font, and paintEvent()
 * fills the shape and centres the text in it, taking its colours from two static functions of the
 * emphasized flag and the pressed state.
 */
#include "ui/settings/SettingsCalmButton.h"

#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanCalmType.h"
#include "ui/settings/SettingsText.h"

#include <QPainter>
#include <QPainterPath>

namespace rezuror {

namespace {

constexpr int horizontalPadding = 14;
constexpr int verticalPadding = 8;

} // namespace

SettingsCalmButton::SettingsCalmButton(const QString& text, bool emphasized, QWidget* parent)
    : QPushButton(text, parent), emphasized_(emphasized)
{
    QFont label = font();
    label.setPointSizeF(ZanCalmType::points(10));
    label.setBold(true);
    setFont(label);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
}

QColor SettingsCalmButton::textColor(bool emphasized, bool pressed)
{
    if (emphasized)
        return withOpacity(Qt::white, pressed ? 0.76 : 0.96);
    return ZanCalmDesign::Palette::textPrimary();
}

QColor SettingsCalmButton::fillColor(bool emphasized, bool pressed)
{
    if (emphasized)
        return withOpacity(ZanCalmDesign::Palette::accentBlue(), pressed ? 0.68 : 0.92);
    return withOpacity(ZanCalmDesign::Palette::surfaceStrong(), pressed ? 0.78 : 1.0);
}

QSize SettingsCalmButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A label 60 wide and 16 high asks for 60 + 2 * 14 = 88 by 16 + 2 * 8 = 32.
    return {metrics.horizontalAdvance(text()) + 2 * horizontalPadding,
            metrics.height() + 2 * verticalPadding};
}

void SettingsCalmButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    const bool pressed = isDown();
    const qreal lineWidth = 0.8;
    // A stroke straddles its path, so the shape is drawn in by half the line width, 0.4 on each
    // side, to keep the stroke's outer half from being clipped at the widget's edge.
    const QRectF shape = QRectF(rect()).adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2,
                                                 -lineWidth / 2);
    const qreal radius = shape.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(shape, radius, radius);
    painter.fillPath(capsule, fillColor(emphasized_, pressed));
    painter.strokePath(capsule, QPen(ZanCalmDesign::Palette::stroke(), lineWidth));
    if (hasFocus()) {
        painter.strokePath(capsule, QPen(ZanCalmDesign::Palette::accentBlue(), 1.5));
    }
    painter.setPen(textColor(emphasized_, pressed));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace rezuror
