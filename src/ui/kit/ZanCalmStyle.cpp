#include "ui/kit/ZanCalmStyle.h"

#include "ui/kit/ZanCalmDesign.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace rezuror {

namespace {

namespace Palette = ZanCalmDesign::Palette;

constexpr qreal buttonRadius = 8;
constexpr qreal fieldRadius = 7;
constexpr qreal strokeWidth = 0.8;

void drawSurface(QPainter* painter, const QRect& area, qreal radius, const QColor& fill,
                 bool focused)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF shape =
        QRectF(area).adjusted(strokeWidth, strokeWidth, -strokeWidth, -strokeWidth);
    QPainterPath path;
    path.addRoundedRect(shape, radius, radius);
    painter->fillPath(path, fill);
    painter->strokePath(path, QPen(focused ? Palette::accentBlue() : Palette::strokeStrong(),
                                   focused ? 1.5 : strokeWidth));
    painter->restore();
}

QColor withAlpha(QColor colour, double opacity)
{
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

} // namespace

ZanCalmStyle::ZanCalmStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void ZanCalmStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const
{
    const bool enabled = option->state & State_Enabled;
    const bool focused = option->state & State_HasFocus;
    switch (element) {
    case PE_PanelButtonCommand:
    case PE_PanelButtonTool: {
        if (element == PE_PanelButtonTool && !(option->state & (State_Raised | State_Sunken)))
            break;
        const bool pressed = option->state & (State_Sunken | State_On);
        painter->save();
        if (!enabled)
            painter->setOpacity(0.45);
        drawSurface(painter, option->rect, buttonRadius, Palette::surfaceStrong(), focused);
        // Pressed: the same surface a shade deeper, in the text's ink.
        if (pressed)
            drawSurface(painter, option->rect, buttonRadius,
                        withAlpha(Palette::textPrimary(), 0.10), focused);
        painter->restore();
        return;
    }
    case PE_PanelLineEdit:
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
            frame && frame->lineWidth > 0) {
            drawSurface(painter, option->rect, fieldRadius,
                        enabled ? Palette::surface() : Palette::surfaceStrong(), focused);
            return;
        }
        break;
    case PE_FrameLineEdit:
        return;
    case PE_FrameFocusRect:
        // The surfaces draw their own focus.
        if (widget && widget->inherits("QAbstractButton"))
            return;
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ZanCalmStyle::drawControl(ControlElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const
{
    if (element == CE_PushButtonLabel) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            QStyleOptionButton inKitInk = *button;
            inKitInk.palette.setColor(QPalette::ButtonText, Palette::textPrimary());
            QProxyStyle::drawControl(element, &inKitInk, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

} // namespace rezuror
