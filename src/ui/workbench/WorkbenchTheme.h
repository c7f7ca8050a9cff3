#pragma once

#include <QColor>

namespace rezuror::WorkbenchTheme {

// The main window's fixed colours, each one of the shared palette's; none follows the
// system's light or dark appearance.
const QColor& appBackground();
const QColor& shellBackground();
const QColor& contentBackground();
const QColor& panelBackground();
const QColor& stroke();
const QColor& strongStroke();
const QColor& textPrimary();
const QColor& textSecondary();
const QColor& textTertiary();
const QColor& accentOrange();
const QColor& accentBlue();
const QColor& accentPlum();
const QColor& accentGreen();
const QColor& cardBackground();
const QColor& cardBackgroundStrong();
const QColor& shadow();
const QColor& deepShadow();

// `color` with its opacity multiplied by `opacity`.
QColor withOpacity(const QColor& color, double opacity);
// "rgba(r, g, b, a)" for style sheets.
QString css(const QColor& color);

} // namespace rezuror::WorkbenchTheme
