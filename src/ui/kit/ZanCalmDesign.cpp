#include "ui/kit/ZanCalmDesign.h"

namespace rezuror::ZanCalmDesign::Palette {

namespace {

QColor srgb(double red, double green, double blue, double opacity = 1.0)
{
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green),
                            static_cast<float>(blue), static_cast<float>(opacity));
}

} // namespace

#define REZUROR_PALETTE_COLOUR(token, ...)                                                         \
    const QColor& token()                                                                          \
    {                                                                                              \
        static const QColor colour = srgb(__VA_ARGS__);                                            \
        return colour;                                                                             \
    }

REZUROR_PALETTE_COLOUR(canvas, 0.971, 0.969, 0.964)
REZUROR_PALETTE_COLOUR(canvasDeep, 0.945, 0.941, 0.933)
REZUROR_PALETTE_COLOUR(canvasLift, 0.988, 0.986, 0.980)
REZUROR_PALETTE_COLOUR(shell, 0.958, 0.955, 0.948)
REZUROR_PALETTE_COLOUR(content, 0.992, 0.991, 0.987)
REZUROR_PALETTE_COLOUR(surface, 1.0, 1.0, 1.0)
REZUROR_PALETTE_COLOUR(surfaceStrong, 0.955, 0.953, 0.948)
// The two strokes share one ink and differ in opacity; so do the two shadows.
REZUROR_PALETTE_COLOUR(stroke, 0.090, 0.086, 0.075, 0.08)
REZUROR_PALETTE_COLOUR(strokeStrong, 0.090, 0.086, 0.075, 0.12)
REZUROR_PALETTE_COLOUR(textPrimary, 0.149, 0.141, 0.180)
REZUROR_PALETTE_COLOUR(textSecondary, 0.424, 0.416, 0.471)
REZUROR_PALETTE_COLOUR(textTertiary, 0.604, 0.596, 0.651)
REZUROR_PALETTE_COLOUR(accentOrange, 0.918, 0.663, 0.180)
REZUROR_PALETTE_COLOUR(accentBlue, 0.494, 0.514, 0.640)
REZUROR_PALETTE_COLOUR(accentPlum, 0.451, 0.435, 0.551)
REZUROR_PALETTE_COLOUR(accentGreen, 0.263, 0.627, 0.478)
REZUROR_PALETTE_COLOUR(shadow, 0.094, 0.086, 0.149, 0.04)
REZUROR_PALETTE_COLOUR(shadowDeep, 0.094, 0.086, 0.149, 0.10)

#undef REZUROR_PALETTE_COLOUR

} // namespace rezuror::ZanCalmDesign::Palette
