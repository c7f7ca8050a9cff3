#pragma once

#include <QIcon>

namespace rezuror {

// What the tray icon tells at a glance.
enum class MenuBarIconState { idle, recording, transcribing };

// The tray image: the bundle's "MenuBarIcon" drawn as a template in `colour` at 18 by 18
// (and twice that for dense screens); without it the theme's microphone icon; without that
// an empty icon. While recording it is the design kit's filled microphone, while
// transcribing its waveform, drawn the same way.
QIcon menuBarIcon(const QColor& colour, MenuBarIconState state = MenuBarIconState::idle);
// The tray tooltip of a state: "rezuror", "rezuror — Recording", "rezuror — Transcribing…".
QString menuBarToolTip(MenuBarIconState state);

} // namespace rezuror
