#pragma once

#include <QProxyStyle>

namespace rezuror {

// The kit's look for the toolkit's own controls: a push button, a tool button and a line
// edit that no view drew itself are drawn as the kit's are (a rounded surface in the kit's
// colours with a quiet stroke, the accent for focus), over the platform's style for all the
// rest. Sizes and behaviour stay the platform style's.
class ZanCalmStyle : public QProxyStyle {
    Q_OBJECT
public:
    ZanCalmStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

} // namespace rezuror
