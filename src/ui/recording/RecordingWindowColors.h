#pragma once

#include "ui/kit/ZanCalmAppearance.h"
#include "ui/kit/ZanCalmDesign.h"

#include <QColor>

namespace rezuror::RecordingWindowColors {

// The sRGB colours of the classic recording windows. The inks, strokes and grounds have a
// light and a dark value and follow the kit's palette; the signal colours (recording red,
// the accent blue) read on either and stay as they are.
inline QColor rgb(double red, double green, double blue, double opacity = 1)
{
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green),
                            static_cast<float>(blue), static_cast<float>(opacity));
}

// `light` in the kit's light palette, `dark` in its dark one.
inline QColor themed(const QColor& light, const QColor& dark)
{
    return ZanCalmAppearance::shared().isDark() ? dark : light;
}

inline QColor ink()
{
    return themed(rgb(0.145, 0.141, 0.173), ZanCalmDesign::Palette::textPrimary());
}
inline QColor muted()
{
    return themed(rgb(0.42, 0.412, 0.47), ZanCalmDesign::Palette::textSecondary());
}
inline QColor faint()
{
    return themed(rgb(0.616, 0.608, 0.666), ZanCalmDesign::Palette::textTertiary());
}
inline QColor hairline()
{
    return themed(rgb(0.922, 0.92, 0.914), rgb(0.24, 0.238, 0.255));
}
// The ground of a window's card: white, or the kit's dark surface.
inline QColor card()
{
    return themed(QColor(Qt::white), ZanCalmDesign::Palette::surface());
}
inline QColor failureRed()
{
    return rgb(0.82, 0.235, 0.235);
}
inline QColor closeRed()
{
    return rgb(1.0, 0.373, 0.341);
}
inline QColor recordingRed()
{
    return rgb(1.0, 0.365, 0.365);
}
inline QColor blue()
{
    return rgb(0.25, 0.416, 0.827);
}
// The desktop has no accent colour the windows could follow; this stands for it.
inline QColor systemAccent()
{
    return rgb(0.0, 0.478, 1.0);
}
inline QColor systemRed()
{
    return rgb(1.0, 0.231, 0.188);
}
// The tinted grounds of chips, tiles and the two audio sources' badges, and the badges' inks.
inline QColor chipFill()
{
    return themed(rgb(0.955, 0.953, 0.968), rgb(0.205, 0.203, 0.220));
}
inline QColor blueTileFill()
{
    return themed(rgb(0.925, 0.944, 1.0), rgb(0.19, 0.23, 0.35));
}
inline QColor systemBadgeFill()
{
    return themed(rgb(0.92, 0.944, 1.0), rgb(0.18, 0.22, 0.34));
}
inline QColor microphoneBadgeFill()
{
    return themed(rgb(0.984, 0.929, 0.9), rgb(0.31, 0.21, 0.17));
}
inline QColor microphoneBadgeText()
{
    return themed(rgb(0.76, 0.463, 0.32), rgb(0.95, 0.67, 0.52));
}
inline QColor secondaryLabel()
{
    return themed(rgb(0.235, 0.235, 0.263, 0.6), rgb(0.92, 0.92, 0.96, 0.6));
}

} // namespace rezuror::RecordingWindowColors
