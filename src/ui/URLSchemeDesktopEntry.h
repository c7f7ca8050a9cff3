#pragma once

#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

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

// The desktop entry "<desktopFileName>.desktop" that an installation put into one of the
// system's application folders (`systemApplicationsDirectories`, from XDG_DATA_DIRS) and that
// hands rezuror:// addresses on (its MimeType lists x-scheme-handler/rezuror), if there is
// one. An installed program needs no entry of its own in the user's folder.
std::optional<QString>
installedURLSchemeDesktopEntry(const QStringList& systemApplicationsDirectories,
                               const QString& desktopFileName);

// Takes away the entry of that name in `applicationsDirectory` when the program wrote it
// itself on an earlier start (from a build folder): the user's folder comes first, so it would
// hide the installed entry and send addresses to a copy that may be gone. An entry the user
// wrote or changed is left alone. True when one was taken away.
bool removeWrittenURLSchemeDesktopEntry(const QString& applicationsDirectory,
                                        const QString& desktopFileName);

} // namespace rezuror
