#pragma once

#include <QString>

#include <expected>

namespace rezuror {

// The desktop entry that makes the desktop hand rezuror:// addresses to the program
// (MimeType x-scheme-handler/rezuror). Written into `applicationsDirectory` (normally
// $XDG_DATA_HOME/applications) as "<desktopFileName>.desktop", replacing an older copy
// atomically, and left untouched when it already reads the same; the executable path is
// quoted as the desktop entry format requires.
std::expected<QString, QString> installURLSchemeDesktopEntry(const QString& applicationsDirectory,
                                                             const QString& desktopFileName,
                                                             const QString& executablePath);

// The entry's text, for the installer and its tests.
QString urlSchemeDesktopEntryText(const QString& executablePath);

} // namespace rezuror
