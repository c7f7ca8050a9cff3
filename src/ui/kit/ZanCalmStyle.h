#pragma once

#include <QProxyStyle>

namespace rezuror {

// The kit's look for the toolkit's own controls: a push button, a tool button, a line edit,
// a combo box (a picker), a check box (a switch) and a scroll bar that no view drew itself are
// drawn as the kit's are (rounded surfaces in the kit's light or dark colours with a quiet
// stroke, the accent for focus and for a switch that is on), over the platform's style for
// all the rest. Sizes and behaviour stay the platform style's, but for the check box's
// indicator, which is as large as a switch, and a picker's list, which opens as a list below
// the picker in the picker's colours rather than as a menu in the application's.
class ZanCalmStyle : public QProxyStyle {
    Q_OBJECT
public:
    ZanCalmStyle();

    // The colours a switch's track is drawn in, and a scroll bar's handle (while it is
    // hovered or dragged, or not), in the kit's palette now.
    static QColor switchOnColour();
    static QColor switchOffColour();
    static QColor scrollHandleColour(bool active);

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returned = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
};

} // namespace rezuror
