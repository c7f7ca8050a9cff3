#pragma once

#include "ui/MenuBarMenuState.h"

#include <QString>

#include <optional>
#include <vector>

namespace rezuror {

// What an entry does when chosen; each maps to one operation of the controller, the
// meeting coordinator, the update checker or the application.
enum class MenuBarCommand {
    none,
    openSettings,
    chooseModel,
    signInWithGoogle,
    cancelDownload,
    startDictation,
    startTranslation,
    startMeetingRecording,
    stop,
    stopMeetingRecording,
    toggleMeetingWindow,
    checkForUpdates,
    quit,
};

// One row of the tray menu, before it becomes a widget.
struct MenuBarMenuEntry {
    // `liveFeedback`: the recording block, its clock as the title and the level as the
    // detail, the texts a menu the desktop draws shows in its place.
    enum class Kind { line, button, separator, progress, liveFeedback };
    enum class Style { plain, secondary, red, orange };

    Kind kind = Kind::line;
    QString title;
    Style style = Style::plain;
    bool enabled = true;
    MenuBarCommand command = MenuBarCommand::none;
    // Progress rows: none is an indeterminate indicator; the value label reads "13%".
    std::optional<double> progressValue;
    QString progressValueLabel;
    // Recording block: "Microphone level 42%".
    QString detail;

    friend bool operator==(const MenuBarMenuEntry&, const MenuBarMenuEntry&) = default;
};

// The whole menu for a state, top to bottom.
std::vector<MenuBarMenuEntry> menuBarMenuEntries(const MenuBarMenuState& state);

} // namespace rezuror
