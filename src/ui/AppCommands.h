#pragma once

#include "ui/SystemAppSettingsOpener.h"
#include "ui/settings/SettingsSection.h"

#include <QObject>

class QWidget;

namespace rezuror {

// The two application commands, available from every window of the program:
// "Settings..." (Ctrl+,) opens the main window; "Commands" (Ctrl+K) opens it and then,
// after one turn of the event loop, asks the main view to open its command palette.
class AppCommands : public QObject {
    Q_OBJECT
public:
    AppCommands(AppSettingsOpening& opener, QObject* parent = nullptr);

    // Adds the shortcuts to `window` (application-wide while one of our windows is active).
    void installShortcuts(QWidget& window);

    void openSettings();
    void openCommands();
    // Opens the main window, then (a turn later, like the palette) the settings at `section`.
    void openSettingsSection(SettingsSection section);

signals:
    // "rezuror.openCommandPalette"
    void openCommandPaletteRequested();
    void openSettingsSectionRequested(SettingsSection section);

private:
    AppSettingsOpening& opener_;
};

} // namespace rezuror
