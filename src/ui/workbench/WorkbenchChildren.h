#pragma once

#include "ui/settings/SettingsSection.h"
#include "ui/workbench/ContentTab.h"

#include <QString>

#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace rezuror {

class DictationMenuController;
class WorkbenchNavigation;

namespace platform {
class FeedSoftwareUpdateChecker;
class Pasteboard;
class UserDefaults;
} // namespace platform

// What the main window's views are built from, besides the shell's handlers: the one
// controller, the update checker (only the settings overlay uses it), and the few program
// facts the controller does not publish.
struct WorkbenchInputs {
    DictationMenuController& menuController;
    platform::FeedSoftwareUpdateChecker& softwareUpdateChecker;
    platform::Pasteboard& pasteboard;
    // The standard settings document; panels keep their own view preferences in it.
    platform::UserDefaults& defaults;
    // Asked afresh each time: developer-only diagnostics and the observability section.
    std::function<bool()> developerDiagnosticsEnabled;
    // Whether the program signs in to the hosted backend (the Account section applies).
    bool requiresAuthGate = false;
    // Why the dictation shortcut cannot work as the user expects, if it cannot; it changes
    // with the controller's `hotkeyStateChanged`.
    std::function<std::optional<QString>()> shortcutProblem;
};

using SelectTabHandler = std::function<void(ContentTab)>;
using OpenSettingsSectionHandler = std::function<void(SettingsSection)>;
using DismissHandler = std::function<void()>;

// The settings overlay's two-way binding to the shell's selected section: it reads and sets
// it, and hears every change, whichever side made it.
class SettingsSectionBinding {
public:
    explicit SettingsSectionBinding(WorkbenchNavigation& navigation) : navigation_(&navigation) {}

    SettingsSection value() const;
    void setValue(SettingsSection section) const;
    // `follow` runs after each change while `context` lives.
    void onChange(QObject* context, std::function<void(SettingsSection)> follow) const;

private:
    WorkbenchNavigation* navigation_;
};

// One factory per child view of the shell. Each returns a new widget the caller owns. The
// wizard's factory may return none: then there is no wizard layer.
QWidget* makeControlPanel(const WorkbenchInputs& inputs,
                          OpenSettingsSectionHandler onOpenSettingsSection,
                          SelectTabHandler onSelectTab);
QWidget* makeDictionaryPanel(const WorkbenchInputs& inputs);
QWidget* makeClipboardPanel(const WorkbenchInputs& inputs,
                            OpenSettingsSectionHandler onOpenSettingsSection);
QWidget* makeSessionsPanel(const WorkbenchInputs& inputs);
QWidget* makeSupportPanel(const WorkbenchInputs& inputs,
                          OpenSettingsSectionHandler onOpenSettingsSection);
QWidget* makeSettingsOverlay(const WorkbenchInputs& inputs, SettingsSectionBinding selectedSection,
                             DismissHandler onDismiss);
// `onOpenSettingsSection` opens the Models section for the wizard's local-model step.
QWidget* makePermissionSetupWizard(const WorkbenchInputs& inputs,
                                   OpenSettingsSectionHandler onOpenSettingsSection);
QWidget* makeCommandPaletteOverlay(const WorkbenchInputs& inputs, SelectTabHandler onSelectTab,
                                   OpenSettingsSectionHandler onOpenSettingsSection,
                                   DismissHandler onDismiss);

} // namespace rezuror
