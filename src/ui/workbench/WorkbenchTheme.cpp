/*
 * Gives the main window's colours their names by forwarding each to the shared palette, and
 * derives translucent colours and style sheet text from a given colour. The accessors hand on the
 * palette's own references and keep no colour here.
 */
#include "ui/workbench/WorkbenchTheme.h"

#include "ui/kit/ZanCalmDesign.h"

#include <QString>

namespace rezuror::WorkbenchTheme {

namespace Palette = ZanCalmDesign::Palette;

const QColor& appBackground() { return Palette::canvas(); }
const QColor& shellBackground() { return Palette::shell(); }
const QColor& contentBackground() { return Palette::content(); }
const QColor& panelBackground() { return Palette::surfaceStrong(); }
const QColor& stroke() { return Palette::stroke(); }
const QColor& strongStroke() { return Palette::strokeStrong(); }
const QColor& textPrimary() { return Palette::textPrimary(); }
const QColor& textSecondary() { return Palette::textSecondary(); }
const QColor& textTertiary() { return Palette::textTertiary(); }
const QColor& accentOrange() { return Palette::accentOrange(); }
const QColor& accentBlue() { return Palette::accentBlue(); }
const QColor& accentPlum() { return Palette::accentPlum(); }
const QColor& accentGreen() { return Palette::accentGreen(); }
const QColor& cardBackground() { return Palette::surface(); }
const QColor& cardBackgroundStrong() { return Palette::surfaceStrong(); }
const QColor& shadow() { return Palette::shadow(); }
const QColor& deepShadow() { return Palette::shadowDeep(); }

// Works on a copy, so a shared palette colour passed in stays as it was. The factor multiplies: an
// alpha of 0.5 with 0.13 gives 0.065.
QColor withOpacity(const QColor& color, double opacity)
{
    QColor result = color;
    result.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return result;
}

QString css(const QColor& color)
{
    // Red, green and blue are 0 to 255 but alpha is 0 to 1 with three decimals, so opaque black
    // becomes "rgba(0, 0, 0, 1.000)".
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

} // namespace rezuror::WorkbenchTheme
