/*
 * Builds the command lines and sway config lines that drive dictation from the desktop's own key
 * bindings. programCommand() words the program's name in a form the other functions accept as
 * `program`.
 */
#include "app/DesktopShortcutCommands.h"

#include <QFileInfo>

namespace rezuror::DesktopShortcutCommands {

QString programCommand(const QString& applicationFilePath, const QString& onThePath)
{
    // Canonical paths resolve symbolic links, so a link on the search path that leads to the
    // running file counts as the same program.
    if (!onThePath.isEmpty() &&
        QFileInfo(onThePath).canonicalFilePath() == QFileInfo(applicationFilePath).canonicalFilePath())
        return QStringLiteral("rezuror");
    // Without quotes a shell would split "/opt/my apps/rezuror" into two words.
    if (applicationFilePath.contains(QLatin1Char(' ')))
        return QLatin1Char('"') + applicationFilePath + QLatin1Char('"');
    return applicationFilePath;
}

QString swayCombination(const DictationHotkey& hotkey)
{
    // The empty result makes swayBindings() return no lines.
    if (hotkey.key == DictationHotkeyKey::function ||
        hotkey.modifiers.contains(HotkeyModifiers::function))
        return {};
    QStringList parts;
    // sway's names: Mod1 is Alt, Mod4 is the Super (logo) key.
    const std::pair<quint32, const char*> modifiers[] = {
        {HotkeyModifiers::control, "Ctrl"},
        {HotkeyModifiers::shift, "Shift"},
        {HotkeyModifiers::option, "Mod1"},
        {HotkeyModifiers::command, "Mod4"},
    };
    // The table's order fixes the output: option, control and space give "Ctrl+Mod1+space".
    for (const auto& [member, name] : modifiers) {
        if (hotkey.modifiers.contains(member))
            parts << QLatin1String(name);
    }
    // The keysym names: "space", and the letters in lower case.
    parts << displayName(hotkey.key).toLower();
    return parts.join(QLatin1Char('+'));
}

QStringList swayBindings(const DictationHotkey& hotkey, const QString& program)
{
    const QString combination = swayCombination(hotkey);
    if (combination.isEmpty())
        return {};
    // --no-repeat stops a held key from running the press command again and again.
    return {QStringLiteral("bindsym --no-repeat %1 exec %2 --dictation-press").arg(combination, program),
            QStringLiteral("bindsym --release %1 exec %2 --dictation-release").arg(combination, program)};
}

QString toggleCommand(const QString& program)
{
    return program + QStringLiteral(" --dictation-toggle");
}

} // namespace rezuror::DesktopShortcutCommands
