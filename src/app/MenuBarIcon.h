#pragma once

#include <QIcon>

namespace rezuror {

// The tray image: the bundle's "MenuBarIcon" drawn as a template in `colour` at 18 by 18
// (and twice that for dense screens); without it the theme's microphone icon; without that
// an empty icon.
QIcon menuBarIcon(const QColor& colour);

} // namespace rezuror
