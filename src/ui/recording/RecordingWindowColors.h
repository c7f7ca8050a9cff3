#pragma once

#include <QColor>

namespace rezuror::RecordingWindowColors {

// The literal sRGB colours of the classic recording windows (they follow no desktop theme).
inline QColor rgb(double red, double green, double blue, double opacity = 1)
{
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green),
                            static_cast<float>(blue), static_cast<float>(opacity));
}

inline QColor ink()
{
    return rgb(0.145, 0.141, 0.173);
}
inline QColor muted()
{
    return rgb(0.42, 0.412, 0.47);
}
inline QColor faint()
{
    return rgb(0.616, 0.608, 0.666);
}
inline QColor hairline()
{
    return rgb(0.922, 0.92, 0.914);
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
inline QColor secondaryLabel()
{
    return rgb(0.235, 0.235, 0.263, 0.6);
}

} // namespace rezuror::RecordingWindowColors
