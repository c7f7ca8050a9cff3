#include "ui/kit/ZanCalmDesign.h"

#include "ui/kit/ZanCalmAppearance.h"

namespace rezuror::ZanCalmDesign::Palette {

namespace {

QColor srgb(double red, double green, double blue, double opacity = 1.0)
{
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green),
                            static_cast<float>(blue), static_cast<float>(opacity));
}

} // namespace

// Each token in the light palette and in the dark one. The dark surfaces are a warm
// charcoal in the same steps as the light ones; text and strokes turn to light ink, the
// accents are lifted a little to keep their contrast, and the shadows are deeper.
#define REZUROR_PALETTE_COLOUR(token, light, dark)                                                 \
    const QColor& token()                                                                          \
    {                                                                                              \
        static const QColor lightColour = srgb light;                                              \
        static const QColor darkColour = srgb dark;                                                \
        return ZanCalmAppearance::shared().isDark() ? darkColour : lightColour;                    \
    }

REZUROR_PALETTE_COLOUR(canvas, (0.971, 0.969, 0.964), (0.110, 0.108, 0.118))
REZUROR_PALETTE_COLOUR(canvasDeep, (0.945, 0.941, 0.933), (0.090, 0.088, 0.098))
REZUROR_PALETTE_COLOUR(canvasLift, (0.988, 0.986, 0.980), (0.130, 0.128, 0.140))
REZUROR_PALETTE_COLOUR(shell, (0.958, 0.955, 0.948), (0.118, 0.116, 0.128))
REZUROR_PALETTE_COLOUR(content, (0.992, 0.991, 0.987), (0.125, 0.123, 0.135))
REZUROR_PALETTE_COLOUR(surface, (1.0, 1.0, 1.0), (0.168, 0.166, 0.180))
REZUROR_PALETTE_COLOUR(surfaceStrong, (0.955, 0.953, 0.948), (0.205, 0.203, 0.220))
// The two strokes share one ink and differ in opacity; so do the two shadows.
REZUROR_PALETTE_COLOUR(stroke, (0.090, 0.086, 0.075, 0.08), (0.96, 0.95, 0.93, 0.10))
REZUROR_PALETTE_COLOUR(strokeStrong, (0.090, 0.086, 0.075, 0.12), (0.96, 0.95, 0.93, 0.16))
REZUROR_PALETTE_COLOUR(textPrimary, (0.149, 0.141, 0.180), (0.925, 0.922, 0.941))
REZUROR_PALETTE_COLOUR(textSecondary, (0.424, 0.416, 0.471), (0.700, 0.694, 0.740))
REZUROR_PALETTE_COLOUR(textTertiary, (0.604, 0.596, 0.651), (0.545, 0.540, 0.590))
REZUROR_PALETTE_COLOUR(accentOrange, (0.918, 0.663, 0.180), (0.949, 0.722, 0.290))
REZUROR_PALETTE_COLOUR(accentBlue, (0.494, 0.514, 0.640), (0.640, 0.660, 0.800))
REZUROR_PALETTE_COLOUR(accentPlum, (0.451, 0.435, 0.551), (0.650, 0.630, 0.770))
REZUROR_PALETTE_COLOUR(accentGreen, (0.263, 0.627, 0.478), (0.340, 0.730, 0.570))
REZUROR_PALETTE_COLOUR(shadow, (0.094, 0.086, 0.149, 0.04), (0.0, 0.0, 0.0, 0.30))
REZUROR_PALETTE_COLOUR(shadowDeep, (0.094, 0.086, 0.149, 0.10), (0.0, 0.0, 0.0, 0.45))

#undef REZUROR_PALETTE_COLOUR

} // namespace rezuror::ZanCalmDesign::Palette
