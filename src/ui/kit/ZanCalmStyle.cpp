/*
 * Draws buttons, fields, check boxes, pickers and scroll bars in the kit's palette and leaves the
 * rest to the Fusion style it wraps. A draw call comes in with an option that describes the
 * widget's state; the matching branch paints and returns, and whatever no branch takes goes on to
 * the base style at the end of the method. Labels are still drawn by the base, from a copy of the
 * option with the kit's ink. Colours are asked for during each paint, so a repaint after a change
 * of scheme shows the new ones.
 */
#include "ui/kit/ZanCalmStyle.h"

#include "ui/kit/ZanCalmAppearance.h"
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
// A switch's track, in pixels: a check box's indicator is drawn as one.
constexpr int switchWidth = 28;
constexpr int switchHeight = 16;

// Paints one rounded, outlined surface, shared by buttons, fields and pickers. The painter's
// opacity set by the caller still applies, and its other settings are restored on return.
void drawSurface(QPainter* painter, const QRectF& area, qreal radius, const QColor& fill,
                 bool focused)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Drawn inward because a stroke lies half outside its path. The focus line of 1.5 reaches 0.75
    // beyond a path inset by 0.8, so it stays 0.05 within `area`.
    const QRectF shape = area.adjusted(strokeWidth, strokeWidth, -strokeWidth, -strokeWidth);
    QPainterPath path;
    path.addRoundedRect(shape, radius, radius);
    painter->fillPath(path, fill);
    painter->strokePath(path, QPen(focused ? Palette::accentBlue() : Palette::strokeStrong(),
                                   focused ? 1.5 : strokeWidth));
    painter->restore();
}

QColor withAlpha(QColor colour, double opacity)
{
    // Scales the opacity the colour already has: 0.5 with a factor of 0.10 becomes 0.05, while an
    // opaque colour becomes 0.10.
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

// A chevron pointing down (or up, left, right) in the middle of `area`.
void drawChevron(QPainter* painter, const QRectF& area, Qt::ArrowType direction,
                 const QColor& colour)
{
    // An area of 20 by 12 gives 2.4: the chevron spans 4.8 across and 2.4 in the direction it
    // points.
    const qreal half = std::min(area.width(), area.height()) / 5;
    // An empty area, such as that of a step button that is not there, draws nothing.
    if (half <= 0)
        return;
    const QPointF centre = area.center();
    QPointF points[3];
    switch (direction) {
    case Qt::UpArrow:
        points[0] = centre + QPointF(-half, half / 2);
        points[1] = centre + QPointF(0, -half / 2);
        points[2] = centre + QPointF(half, half / 2);
        break;
    case Qt::LeftArrow:
        points[0] = centre + QPointF(half / 2, -half);
        points[1] = centre + QPointF(-half / 2, 0);
        points[2] = centre + QPointF(half / 2, half);
        break;
    case Qt::RightArrow:
        points[0] = centre + QPointF(-half / 2, -half);
        points[1] = centre + QPointF(half / 2, 0);
        points[2] = centre + QPointF(-half / 2, half);
        break;
    // Any other direction is drawn as down.
    default:
        points[0] = centre + QPointF(-half, -half / 2);
        points[1] = centre + QPointF(0, half / 2);
        points[2] = centre + QPointF(half, -half / 2);
        break;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPolyline(points, 3);
    painter->restore();
}

} // namespace

// The proxy takes ownership of the created style. Naming it fixes the base, whatever style the
// platform would choose.
ZanCalmStyle::ZanCalmStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

QColor ZanCalmStyle::switchOnColour()
{
    return Palette::accentBlue();
}

QColor ZanCalmStyle::switchOffColour()
{
    return Palette::surfaceStrong();
}

QColor ZanCalmStyle::scrollHandleColour(bool active)
{
    // Opaque, between the surfaces and the text: a quiet handle that still reads.
    const bool dark = ZanCalmAppearance::shared().isDark();
    // The active handle moves towards the text's ink in both schemes: lighter in the dark one
    // (0.36 to 0.52), darker in the light one (0.80 to 0.62).
    if (active)
        return dark ? QColor::fromRgbF(0.52f, 0.515f, 0.56f)
                    : QColor::fromRgbF(0.62f, 0.615f, 0.66f);
    return dark ? QColor::fromRgbF(0.36f, 0.355f, 0.39f) : QColor::fromRgbF(0.80f, 0.795f, 0.82f);
}

int ZanCalmStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                              const QWidget* widget) const
{
    // The toolkit reserves this room for a check box's indicator and places the label after it, so
    // the size must match the switch that drawPrimitive paints into it.
    switch (metric) {
    case PM_IndicatorWidth:
        return switchWidth;
    case PM_IndicatorHeight:
        return switchHeight;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int ZanCalmStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* returned) const
{
    // The platform style opens a picker's list as a menu, and the toolkit gives a menu the
    // application's palette: in the kit's dark palette the list stayed light. As a list it
    // takes the picker's own palette, the kit's of the look.
    if (hint == SH_ComboBox_Popup)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returned);
}

void ZanCalmStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const
{
    const bool enabled = option->state & State_Enabled;
    const bool focused = option->state & State_HasFocus;
    switch (element) {
    case PE_PanelButtonCommand:
    case PE_PanelButtonTool: {
        // A tool button neither raised nor sunken gets no surface here and goes to the base style.
        if (element == PE_PanelButtonTool && !(option->state & (State_Raised | State_Sunken)))
            break;
        // A checked button stays on, and so keeps the pressed look after it is let go.
        const bool pressed = option->state & (State_Sunken | State_On);
        painter->save();
        // One opacity on the painter fades fill and outline together; the restore below keeps it
        // from what is painted next.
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
        // A field without a frame reports a line width of 0 and is left to the base style.
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
            frame && frame->lineWidth > 0) {
            drawSurface(painter, option->rect, fieldRadius,
                        enabled ? Palette::surface() : Palette::surfaceStrong(), focused);
            return;
        }
        break;
    // The panel above already strokes the outline of a framed field; a frame here would be a
    // second one.
    case PE_FrameLineEdit:
        return;
    case PE_IndicatorCheckBox: {
        // A switch: the track in the accent while on, the knob at the end it points to.
        const bool on = option->state & (State_On | State_NoChange);
        // A partly checked box counts as on here, so it looks the same as a checked one.
        const QRectF track = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->save();
        if (!enabled)
            painter->setOpacity(0.45);
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(track, track.height() / 2, track.height() / 2);
        painter->fillPath(path, on ? switchOnColour() : switchOffColour());
        painter->strokePath(path, QPen(focused ? Palette::accentBlue() : Palette::strokeStrong(),
                                       focused ? 1.5 : strokeWidth));
        // With the 28 by 16 indicator the track is 27 by 15 and the knob 11 across, 2 from the
        // track's edges. Its left edge is at 2.5 while off and at 14.5 while on.
        const qreal knob = track.height() - 4;
        const qreal x = on ? track.right() - 2 - knob : track.left() + 2;
        QPainterPath knobPath;
        knobPath.addEllipse(QRectF(x, track.top() + 2, knob, knob));
        painter->fillPath(knobPath, on ? QColor(Qt::white) : Palette::surface());
        painter->strokePath(knobPath, QPen(Palette::strokeStrong(), strokeWidth));
        painter->restore();
        return;
    }
    case PE_FrameFocusRect:
        // The surfaces and switches draw their own focus.
        if (widget && widget->inherits("QAbstractButton"))
            return;
        break;
    default:
        break;
    }
    // Each case that ended in a break arrives here, as do the elements not named above.
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ZanCalmStyle::drawControl(ControlElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const
{
    if (element == CE_PushButtonLabel) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            // The option is const and belongs to the caller, so the ink goes into a copy. setColor
            // without a group sets the active, inactive and disabled colours alike.
            QStyleOptionButton inKitInk = *button;
            inKitInk.palette.setColor(QPalette::ButtonText, Palette::textPrimary());
            QProxyStyle::drawControl(element, &inKitInk, painter, widget);
            return;
        }
    }
    // These labels stand on the window rather than on a button's surface, hence the other palette
    // role.
    if (element == CE_CheckBoxLabel || element == CE_RadioButtonLabel) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            QStyleOptionButton inKitInk = *button;
            inKitInk.palette.setColor(QPalette::WindowText, Palette::textPrimary());
            QProxyStyle::drawControl(element, &inKitInk, painter, widget);
            return;
        }
    }
    // Both roles are set, so the ink holds whichever of them the base reads for the text.
    if (element == CE_ComboBoxLabel) {
        if (const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            QStyleOptionComboBox inKitInk = *box;
            inKitInk.palette.setColor(QPalette::ButtonText, Palette::textPrimary());
            inKitInk.palette.setColor(QPalette::Text, Palette::textPrimary());
            QProxyStyle::drawControl(element, &inKitInk, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void ZanCalmStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                      QPainter* painter, const QWidget* widget) const
{
    const bool enabled = option->state & State_Enabled;
    if (control == CC_ComboBox) {
        if (const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            // A picker: the kit's button surface (a field's when it is edited in place) with
            // a chevron where the toolkit puts its arrow.
            painter->save();
            if (!enabled)
                painter->setOpacity(0.45);
            drawSurface(painter, box->rect, box->editable ? fieldRadius : buttonRadius,
                        box->editable ? Palette::surface() : Palette::surfaceStrong(),
                        box->state & State_HasFocus);
            // The place is asked of the style rather than computed here, so the chevron follows
            // the layout direction and the size of the picker.
            const QRect arrow = subControlRect(CC_ComboBox, box, SC_ComboBoxArrow, widget);
            drawChevron(painter, arrow, Qt::DownArrow, Palette::textSecondary());
            painter->restore();
            return;
        }
    }
    if (control == CC_ScrollBar) {
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            // No groove of its own: a rounded handle over what lies behind, and quiet
            // chevrons where the step buttons are.
            const bool horizontal = bar->orientation == Qt::Horizontal;
            const QRect slider = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
            // Hovering or pressing a step button does not light the handle: the handle itself must
            // be the active part.
            const bool active = bar->activeSubControls & SC_ScrollBarSlider &&
                                bar->state & (State_MouseOver | State_Sunken);
            painter->save();
            if (!enabled)
                painter->setOpacity(0.45);
            painter->setRenderHint(QPainter::Antialiasing);
            // With nothing to scroll, minimum and maximum are equal and no handle is drawn; the
            // chevrons below still are.
            if (slider.isValid() && bar->maximum > bar->minimum) {
                // A quarter of the bar's thickness on each side, 2 at least: a bar 16 thick has an
                // inset of 4 and a handle 8 thick, and one 6 thick an inset of 2 and a handle of
                // 2.
                const qreal inset =
                    std::max(2.0, (horizontal ? slider.height() : slider.width()) / 4.0);
                const QRectF handle = horizontal ? QRectF(slider).adjusted(1, inset, -1, -inset)
                                                 : QRectF(slider).adjusted(inset, 1, -inset, -1);
                // Half the shorter side makes the ends full half circles.
                const qreal radius = std::min(handle.width(), handle.height()) / 2;
                QPainterPath path;
                path.addRoundedRect(handle, radius, radius);
                painter->fillPath(path, scrollHandleColour(active));
            }
            const QColor chevron = Palette::textTertiary();
            // SubLine steps towards the minimum and AddLine towards the maximum, which decides the
            // way each chevron points.
            drawChevron(painter, subControlRect(CC_ScrollBar, bar, SC_ScrollBarSubLine, widget),
                        horizontal ? Qt::LeftArrow : Qt::UpArrow, chevron);
            drawChevron(painter, subControlRect(CC_ScrollBar, bar, SC_ScrollBarAddLine, widget),
                        horizontal ? Qt::RightArrow : Qt::DownArrow, chevron);
            painter->restore();
            return;
        }
    }
    // Other controls end here, and so does a picker or scroll bar whose option is not of the
    // expected type.
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

} // namespace rezuror
