#pragma once

#include "ui/kit/ZanCalmDesign.h"
#include "ui/recording/RecordingWindowColors.h"

namespace rezuror::MeetingWindowPalette {

// The meeting window's sRGB colours, in the kit's light or dark palette as the desktop
// prefers: the dark ones are the same roles on the kit's charcoal, the tints deepened and
// the inks lifted to keep their contrast.
using RecordingWindowColors::rgb;
using RecordingWindowColors::themed;

inline QColor divider()
{
    return RecordingWindowColors::hairline();
}
inline QColor textPrimary()
{
    return RecordingWindowColors::ink();
}
inline QColor textSecondary()
{
    return RecordingWindowColors::muted();
}
inline QColor textTertiary()
{
    return RecordingWindowColors::faint();
}
inline QColor accentBlue()
{
    return themed(rgb(0.25, 0.416, 0.827), rgb(0.33, 0.49, 0.90));
}
inline QColor accentRed()
{
    return themed(rgb(1.0, 0.365, 0.365), rgb(1.0, 0.45, 0.45));
}
inline QColor pillFill()
{
    return RecordingWindowColors::chipFill();
}
inline QColor modeTileFill()
{
    return RecordingWindowColors::blueTileFill();
}
inline QColor modeGlyph()
{
    return themed(rgb(0.357, 0.522, 0.933), rgb(0.56, 0.69, 1.0));
}
inline QColor countCapsuleFill()
{
    return pillFill();
}
inline QColor emptyStateTileFill()
{
    return themed(rgb(0.956, 0.955, 0.968), rgb(0.205, 0.203, 0.220));
}
inline QColor microphoneBadgeText()
{
    return RecordingWindowColors::microphoneBadgeText();
}
inline QColor microphoneBadgeFill()
{
    return RecordingWindowColors::microphoneBadgeFill();
}
inline QColor systemBadgeText()
{
    return themed(rgb(0.353, 0.518, 0.922), rgb(0.56, 0.69, 1.0));
}
inline QColor systemBadgeFill()
{
    return RecordingWindowColors::systemBadgeFill();
}
// The window's ground: the kit's surface (white in the light palette).
inline QColor background()
{
    return ZanCalmDesign::Palette::surface();
}
// An off switch's track.
inline QColor switchTrackOff()
{
    return themed(rgb(0.85, 0.85, 0.87), rgb(0.36, 0.355, 0.38));
}
// A segmented control: its segments and their edge, and the chosen one raised on the ground.
inline QColor segmentFill()
{
    return themed(QColor(0xf3, 0xf3, 0xf7), rgb(0.205, 0.203, 0.220));
}
inline QColor segmentEdge()
{
    return themed(QColor(0xe4, 0xe3, 0xea), rgb(0.28, 0.278, 0.30));
}
inline QColor segmentRaised()
{
    return themed(QColor(Qt::white), rgb(0.30, 0.298, 0.32));
}
inline QColor segmentRaisedEdge()
{
    return themed(QColor(0xd6, 0xd5, 0xde), rgb(0.40, 0.395, 0.42));
}

} // namespace rezuror::MeetingWindowPalette
