#pragma once

#include <QString>

#include <optional>

namespace rezuror::platform {

// The identifier a well-known Linux application carries on the Mac, so that the program's
// per-application rules (writing style, meeting detection, paste rules) apply to it here.
// Families without a Linux twin map to their Mac counterpart: every terminal emulator to
// Terminal, every mail client to Mail. Lookup ignores case and a ".desktop" suffix; no value
// for applications the table does not know.
std::optional<QString> wellKnownBundleIdentifier(const QString& linuxApplicationId);

// Whether the identifier (as `RunningApplication::bundleIdentifier()` gives it) is one of the
// terminal emulators the table knows.
bool isTerminalEmulator(const QString& bundleIdentifier);

// Whether the Linux application (its desktop-file id or WM_CLASS) is a terminal that out of
// the box pastes only the primary selection, on Shift+Insert, and has no key that pastes the
// clipboard (xterm, rxvt).
bool pastesPrimarySelectionOnShiftInsert(const QString& linuxApplicationId);

} // namespace rezuror::platform
