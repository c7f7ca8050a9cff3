#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace rezuror::platform {

// The one desktop-entry id a well-known application goes by in the program's per-application
// tables (writing style, meeting detection, paste rules), whichever packaging it was seen under:
// a distribution's package, its Flatpak or Snap, or only its WM_CLASS or process name. Lookup
// ignores case and a ".desktop" suffix; no value for applications the table does not know,
// which are keyed by the id they were seen under.
std::optional<QString> wellKnownDesktopId(const QString& linuxApplicationId);

// Whether the desktop id (as `RunningApplication::applicationIdentifier()` gives it) is one of the
// terminal emulators the table knows, for windows whose desktop entry does not say so.
bool isKnownTerminalEmulator(const QString& desktopId);

// Whether the Linux application (its desktop-file id or WM_CLASS) is a terminal that out of
// the box pastes only the primary selection, on Shift+Insert, and has no key that pastes the
// clipboard (xterm, rxvt).
bool pastesPrimarySelectionOnShiftInsert(const QString& linuxApplicationId);

// Earlier versions keyed applications by the identifier of their Mac counterpart (every
// terminal as "com.apple.Terminal") and stored those in settings. For such a stored identifier,
// the desktop ids of every well-known application that used to match it; no value when
// `storedIdentifier` is not one of them (an id of today, or one no Linux application ever
// matched) and is kept as it is.
std::optional<QStringList> desktopIdsOfLegacyIdentifier(const QString& storedIdentifier);

} // namespace rezuror::platform
