#pragma once

#include <QString>
#include <QStringList>

namespace rezuror {

// Shows a modal warning alert with the buttons in order (the first is the default) and
// returns the index of the button that ended it, or -1 when it was closed another way.
// Runs on the GUI thread; the alert's own event loop runs inside this call.
int runWarningAlert(const QString& messageText, const QString& informativeText, const QStringList& buttonTitles);

} // namespace rezuror
