/*
 * Builds a column of short explanations with two copyable texts among them, one for sway and one
 * for GNOME. The constructor makes both copyable labels empty; they get their text only from
 * showLinesFor(), which works out the command that runs this program and writes both. It can be
 * called again for a new shortcut, since the labels stay and only their text changes.
 */
#include "ui/home/DesktopBindingLines.h"

#include "app/DesktopShortcutCommands.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace rezuror {

namespace {

QString thisProgramCommand()
{
    // The second argument is empty when no such program is on the search path. The choice between
    // it and the running file is left to programCommand().
    return DesktopShortcutCommands::programCommand(
        QCoreApplication::applicationFilePath(),
        QStandardPaths::findExecutable(QStringLiteral("rezuror")));
}

// Text to copy into the desktop's settings: selectable, and read whole by a screen reader.
QLabel* copyableLines(const DesktopBindingLines::LabelMaker& makeLabel)
{
    QLabel* lines = makeLabel(QString(), true);
    lines->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    lines->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Left to itself a label guesses whether its text is rich text; plain text keeps characters
    // such as < and & in a command as they are.
    lines->setTextFormat(Qt::PlainText);
    return lines;
}

void setLines(QLabel* label, const QString& text)
{
    // Repeated calls with the same text change nothing. Otherwise the text and the accessible name
    // change together, so that a screen reader reads the lines shown.
    if (label->text() == text)
        return;
    label->setText(text);
    label->setAccessibleName(text);
}

} // namespace

// The label maker is used only during construction and is not kept. The labels it returns become
// children of this widget through the layout.
DesktopBindingLines::DesktopBindingLines(const LabelMaker& makeLabel, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    column->addWidget(makeLabel(
        QStringLiteral("Where the desktop binds no shortcut for Rezuror (sway and the other "
                       "wlroots desktops, GNOME up to 47), bind a key in the desktop to run "
                       "Rezuror's dictation commands."),
        false));
    column->addWidget(makeLabel(QStringLiteral("sway: add to your sway config"), false));
    swayBindings_ = copyableLines(makeLabel);
    column->addWidget(swayBindings_);
    column->addWidget(makeLabel(
        QStringLiteral("GNOME: Settings, Keyboard, Custom Shortcuts, a shortcut with the command "
                       "(GNOME gives no release there, so it starts and stops)"),
        false));
    toggleCommand_ = copyableLines(makeLabel);
    column->addWidget(toggleCommand_);
}

void DesktopBindingLines::showLinesFor(const DictationHotkey& hotkey)
{
    const QString program = thisProgramCommand();
    const QStringList swayLines = DesktopShortcutCommands::swayBindings(hotkey, program);
    // No sway lines means that the shortcut cannot be written for sway, so an explanation takes
    // their place instead of a blank gap.
    setLines(swayBindings_,
             swayLines.isEmpty()
                 ? QStringLiteral("The Fn key cannot be bound in sway: choose another shortcut.")
                 : swayLines.join(QLatin1Char('\n')));
    // This command depends on the program alone, since the key itself is chosen in GNOME's own
    // settings.
    setLines(toggleCommand_, DesktopShortcutCommands::toggleCommand(program));
}

} // namespace rezuror
