/*
 * Checks the shell commands and sway binding lines that are built from a DictationHotkey and a
 * program name. The first test covers the text of a key combination, the second the bindsym lines
 * made around it, and the third how the program is named in such a command. Expected texts are
 * spelled out in full, so a change in spelling or spacing shows up here.
 */
#include "app/DesktopShortcutCommands.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace rezuror {
namespace {

namespace Commands = DesktopShortcutCommands;

DictationHotkey shortcutOf(DictationHotkeyKey key, quint32 modifiers)
{
    return {key, HotkeyModifiers(modifiers)};
}

TEST(DesktopShortcutCommandsTest, TheCombinationIsWrittenInSwaysKeyNames)
{
    const struct {
        const char* name;
        DictationHotkey hotkey;
        // Empty when sway has no way to write the shortcut; swayBindings then returns no lines for
        // it.
        const char* expected;
    } cases[] = {
        {"the default", DictationHotkey::defaultDictationHotkey(), "Ctrl+Shift+space"},
        {"alt and super as sway's Mod1 and Mod4",
         shortcutOf(DictationHotkeyKey::d, HotkeyModifiers::option | HotkeyModifiers::command),
         "Mod1+Mod4+d"},
        {"a letter alone, lower case", shortcutOf(DictationHotkeyKey::k, 0), "k"},
        {"Fn alone, which no desktop binds", shortcutOf(DictationHotkeyKey::function, 0), ""},
        {"Fn as a modifier", shortcutOf(DictationHotkeyKey::a, HotkeyModifiers::function), ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(Commands::swayCombination(each.hotkey).toStdString(), each.expected);
    }
}

TEST(DesktopShortcutCommandsTest, SwayHoldsWithAPressWithoutRepeatsAndARelease)
{
    EXPECT_EQ(Commands::swayBindings(DictationHotkey::defaultDictationHotkey(),
                                     QStringLiteral("rezuror")),
              (QStringList{
                  QStringLiteral("bindsym --no-repeat Ctrl+Shift+space exec rezuror --dictation-press"),
                  QStringLiteral("bindsym --release Ctrl+Shift+space exec rezuror --dictation-release")}));
    EXPECT_TRUE(
        Commands::swayBindings(shortcutOf(DictationHotkeyKey::function, 0), QStringLiteral("rezuror"))
            .isEmpty());
    EXPECT_EQ(Commands::toggleCommand(QStringLiteral("rezuror")).toStdString(),
              "rezuror --dictation-toggle");
}

TEST(DesktopShortcutCommandsTest, TheProgramIsNamedByItsPathUnlessThePathFindsThisVeryProgram)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString program = folder.filePath(QStringLiteral("rezuror"));
    const QString other = folder.filePath(QStringLiteral("other rezuror"));
    // The files only have to exist: they are empty, and nothing runs them.
    for (const QString& path : {program, other}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The second argument is what the PATH lookup found. The same file allows the short name; an
    // empty result calls for the whole path, unquoted here, while the path with a space below is
    // quoted.
    EXPECT_EQ(Commands::programCommand(program, program).toStdString(), "rezuror");
    EXPECT_EQ(Commands::programCommand(program, QString()), program);
    // Another program of that name on the PATH: this one by its whole path, quoted.
    EXPECT_EQ(Commands::programCommand(other, program), QLatin1Char('"') + other + QLatin1Char('"'));
}

} // namespace
} // namespace rezuror
