#pragma once

#include <QColor>

namespace rezuror::ZanCalmDesign {

// The one palette of every window: warm off-white surfaces, ink-coloured text and four
// muted accents, or their dark counterparts while ZanCalmAppearance says dark. Each colour
// of each variant is made once on first use.
namespace Palette {
const QColor& canvas();
const QColor& canvasDeep();
const QColor& canvasLift();
const QColor& shell();
const QColor& content();
const QColor& surface();
const QColor& surfaceStrong();
const QColor& stroke();
const QColor& strokeStrong();
const QColor& textPrimary();
const QColor& textSecondary();
const QColor& textTertiary();
const QColor& accentOrange();
const QColor& accentBlue();
const QColor& accentPlum();
const QColor& accentGreen();
const QColor& shadow();
const QColor& shadowDeep();
} // namespace Palette

} // namespace rezuror::ZanCalmDesign
