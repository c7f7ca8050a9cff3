/*
 * Turns two shortcuts and direct calls into requests on the settings opener, followed for the
 * palette and the sections by a signal. These signals wait for a zero-delay timer, so the window
 * is asked to open before anything is asked of its content.
 */
#include "ui/AppCommands.h"

#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

namespace rezuror {

AppCommands::AppCommands(AppSettingsOpening& opener, QObject* parent)
    : QObject(parent), opener_(opener)
{
}

void AppCommands::installShortcuts(QWidget& window)
{
    // The window is the parent of both shortcuts, so they are deleted with it.
    auto* settings = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), &window);
    settings->setContext(Qt::ApplicationShortcut);
    connect(settings, &QShortcut::activated, this, &AppCommands::openSettings);
    auto* commands = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), &window);
    commands->setContext(Qt::ApplicationShortcut);
    connect(commands, &QShortcut::activated, this, &AppCommands::openCommands);
}

void AppCommands::openSettings()
{
    opener_.openAppSettings();
}

void AppCommands::openCommands()
{
    opener_.openAppSettings();
    // The palette lives in the main view, which may only now be on screen.
    QTimer::singleShot(0, this, [guarded = QPointer(this)] {
        if (guarded) {
            emit guarded->openCommandPaletteRequested();
        }
    });
}

void AppCommands::openSettingsSection(SettingsSection section)
{
    opener_.openAppSettings();
    // `section` is copied, as the caller's own is gone when the timer fires.
    QTimer::singleShot(0, this, [guarded = QPointer(this), section] {
        if (guarded) {
            emit guarded->openSettingsSectionRequested(section);
        }
    });
}

} // namespace rezuror
