#pragma once

#include "ui/recording/RecordingWindowColors.h"

namespace rezuror::MeetingWindowPalette {

// The meeting window's fixed sRGB colours; it follows no desktop theme.
using RecordingWindowColors::rgb;

inline QColor divider()
{
    return rgb(0.922, 0.92, 0.914);
}
inline QColor textPrimary()
{
    return rgb(0.145, 0.141, 0.173);
}
inline QColor textSecondary()
{
    return rgb(0.42, 0.412, 0.47);
}
inline QColor textTertiary()
{
    return rgb(0.616, 0.608, 0.666);
}
inline QColor accentBlue()
{
    return rgb(0.25, 0.416, 0.827);
}
inline QColor accentRed()
{
    return rgb(1.0, 0.365, 0.365);
}
inline QColor pillFill()
{
    return rgb(0.955, 0.953, 0.968);
}
inline QColor modeTileFill()
{
    return rgb(0.925, 0.944, 1.0);
}
inline QColor modeGlyph()
{
    return rgb(0.357, 0.522, 0.933);
}
inline QColor countCapsuleFill()
{
    return rgb(0.955, 0.953, 0.968);
}
inline QColor emptyStateTileFill()
{
    return rgb(0.956, 0.955, 0.968);
}
inline QColor microphoneBadgeText()
{
    return rgb(0.76, 0.463, 0.32);
}
inline QColor microphoneBadgeFill()
{
    return rgb(0.984, 0.929, 0.9);
}
inline QColor systemBadgeText()
{
    return rgb(0.353, 0.518, 0.922);
}
inline QColor systemBadgeFill()
{
    return rgb(0.92, 0.944, 1.0);
}
inline QColor background()
{
    return Qt::white;
}

} // namespace rezuror::MeetingWindowPalette
