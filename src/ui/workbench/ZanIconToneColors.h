#pragma once

#include "ui/workbench/ZanIconTone.h"

#include <QColor>

namespace rezuror {

// The tile's tint (before the tile's own 0.13 opacity) and the icon's colour of a tone.
QColor zanIconToneFill(ZanIconTone tone);
QColor zanIconToneGlyph(ZanIconTone tone);

} // namespace rezuror
