#pragma once

#include "app/DictationHotkey.h"

#include <QString>
#include <QStringList>

namespace rezuror {

// The lines a user pastes into the desktop's own key bindings where no portal binds the
// program's shortcut: the desktop runs the program with a dictation command, which the
// running instance takes as the shortcut's press, release or toggle.
namespace DesktopShortcutCommands {

// How to run this program from a key binding: "rezuror" when that name on the PATH is this
// very program, else its whole path (quoted when it holds a space).
QString programCommand(const QString& applicationFilePath, const QString& onThePath);

// The combination in sway's key names ("Ctrl+Shift+space", "Mod4+Mod1+d"); empty for the Fn
// key, which no desktop binds.
QString swayCombination(const DictationHotkey& hotkey);

// sway's two lines for push-to-hold: the press without key repeats, and the release.
QStringList swayBindings(const DictationHotkey& hotkey, const QString& program);

// The command of a GNOME custom shortcut, which gives no release: the toggle.
QString toggleCommand(const QString& program);

} // namespace DesktopShortcutCommands

} // namespace rezuror
