#pragma once

#include "platform/workspace/DesktopEntryIndex.h"

#include <QString>
#include <QStringList>

namespace rezuror::platform {

// The application ids a stored one stands for now. An id this program stores today stands for
// itself. An identifier earlier versions stored for a family of applications (every terminal,
// every mail client) stands for the family's installed members, or for all of them when none
// is installed, so that each application the stored setting applied to still gets it.
QStringList migratedApplicationIds(const QString& storedIdentifier,
                                   const DesktopEntryIndex& installedEntries);

// As above with the desktop entries under the XDG data directories, read only when the stored
// identifier names a family.
QStringList migratedApplicationIds(const QString& storedIdentifier);

} // namespace rezuror::platform
