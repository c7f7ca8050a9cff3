#pragma once

#include "ui/settings/GeneralSettingsPane.h"
#include "ui/settings/SettingsSection.h"

#include <functional>

class QWidget;

namespace rezuror {

class DictationMenuController;

namespace platform {
class Pasteboard;
class SoftwareUpdateChecking;
class UserDefaults;
} // namespace platform

// What the settings overlay hands its panes. Most panes take only the controller; the
// Updates pane takes the update checker instead, the Account pane the pasteboard it copies
// to, the command-line pane a rule store over the standard defaults, and the Privacy pane a
// way to open another section.
struct SettingsPaneInputs {
    DictationMenuController& menuController;
    platform::SoftwareUpdateChecking& softwareUpdateChecker;
    platform::Pasteboard& pasteboard;
    platform::UserDefaults& standardDefaults;
    // Selects another section of the same overlay (its header, highlight and pane follow).
    std::function<void(SettingsSection)> onOpenSettingsSection;
};

// The Dictation pane's three shortcut presets, in order: Fn, Alt+Space, Ctrl+Shift+Space.
QList<GeneralSettingsPane::HotkeyPreset> dictationHotkeyPresets();

// The pane of the overlay's effective section, built anew on every call so that a pane's
// unsaved view state goes when the user switches away; the caller owns the widget.
QWidget* selectedSettingsPane(SettingsSection effectiveSection, const SettingsPaneInputs& inputs);

} // namespace rezuror
