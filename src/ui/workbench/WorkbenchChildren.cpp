/*
 * Builds the workbench's panels and overlays from one set of inputs and hands each back as a plain
 * QWidget, so callers need not know the concrete classes. No parent is passed on, which leaves
 * placing and owning the widget to the caller. The settings section is not copied into the
 * overlay: a binding reads, writes and follows it in the navigation, so the shell and the overlay
 * work on one value.
 */
#include "ui/workbench/WorkbenchChildren.h"

#include "ui/home/CommandPaletteOverlay.h"
#include "ui/home/ControlPanel.h"
#include "ui/home/PermissionSetupWizard.h"
#include "ui/panels/ClipboardPanel.h"
#include "ui/panels/DictionaryPanel.h"
#include "ui/panels/SupportPanel.h"
#include "ui/sessions/SessionsPanel.h"

#include "platform/updates/FeedSoftwareUpdateChecker.h"
#include "ui/settings/SettingsOverlay.h"
#include "ui/workbench/WorkbenchNavigation.h"

namespace rezuror {

SettingsSection SettingsSectionBinding::value() const
{
    // Read afresh on each call, so a kept binding does not go stale. The navigation must still
    // exist whenever the binding is used.
    return navigation_->selectedSettingsSection();
}

void SettingsSectionBinding::setValue(SettingsSection section) const
{
    // Const because the binding itself stays the same; only the navigation it points to changes.
    navigation_->setSelectedSettingsSection(section);
}

void SettingsSectionBinding::onChange(QObject* context,
                                      std::function<void(SettingsSection)> follow) const
{
    // With `context` as the receiver, the connection ends when that object is destroyed, so
    // `follow` may safely capture it. It is not called for the section already selected at this
    // point.
    QObject::connect(navigation_, &WorkbenchNavigation::selectedSettingsSectionChanged, context,
                     std::move(follow));
}

QWidget* makeControlPanel(const WorkbenchInputs& inputs,
                          OpenSettingsSectionHandler onOpenSettingsSection,
                          SelectTabHandler onSelectTab)
{
    return new ControlPanel(inputs.menuController, inputs.defaults,
                            std::move(onOpenSettingsSection), std::move(onSelectTab),
                            inputs.shortcutProblem);
}

QWidget* makeDictionaryPanel(const WorkbenchInputs& inputs)
{
    return new DictionaryPanel(inputs.menuController);
}

QWidget* makeClipboardPanel(const WorkbenchInputs& inputs,
                            OpenSettingsSectionHandler onOpenSettingsSection)
{
    return new ClipboardPanel(inputs.menuController, inputs.defaults,
                              std::move(onOpenSettingsSection));
}

QWidget* makeSessionsPanel(const WorkbenchInputs& inputs)
{
    return new SessionsPanel(inputs.menuController, inputs.defaults);
}

QWidget* makeSupportPanel(const WorkbenchInputs& inputs,
                          OpenSettingsSectionHandler onOpenSettingsSection)
{
    // The test comes first because calling an empty std::function throws; an unset one counts as
    // disabled. The answer is taken once, here, so the panel receives a fixed value and a later
    // change does not reach it through this argument.
    return new SupportPanel(inputs.menuController,
                            inputs.developerDiagnosticsEnabled &&
                                inputs.developerDiagnosticsEnabled(),
                            std::move(onOpenSettingsSection));
}

QWidget* makeSettingsOverlay(const WorkbenchInputs& inputs, SettingsSectionBinding selectedSection,
                             DismissHandler onDismiss)
{
    // The binding is captured by value in both functions, since the parameter is gone once this
    // returns while the overlay goes on calling them.
    auto* overlay = new SettingsOverlay(inputs.menuController, inputs.softwareUpdateChecker,
                                        inputs.pasteboard, inputs.defaults,
                                        {[selectedSection] { return selectedSection.value(); },
                                         [selectedSection](SettingsSection section) {
                                             // Only writes to the navigation; refreshing the
                                             // overlay is left to the connection below, so a
                                             // choice made inside it takes the same path as one
                                             // made elsewhere.
                                             selectedSection.setValue(section);
                                         }},
                                        std::move(onDismiss));
    // Whoever changes the section (a row, a pane's link, the shell opening a section), the
    // header, the highlight and the pane follow.
    selectedSection.onChange(overlay,
                             [overlay](SettingsSection) { overlay->selectedSectionChanged(); });
    return overlay;
}

QWidget* makePermissionSetupWizard(const WorkbenchInputs& inputs,
                                   OpenSettingsSectionHandler onOpenSettingsSection)
{
    // Starts at the microphone step. The wizard's callback takes no argument, so the lambda
    // supplies the section to open, always the model one.
    return new PermissionSetupWizard(inputs.menuController, SetupCenterStepID::microphone,
                                     [onOpenSettingsSection] {
                                         // Checked when called, not when built: the handler may be
                                         // empty, and calling it then would throw.
                                         if (onOpenSettingsSection)
                                             onOpenSettingsSection(SettingsSection::model);
                                     });
}

QWidget* makeCommandPaletteOverlay(const WorkbenchInputs& inputs, SelectTabHandler onSelectTab,
                                   OpenSettingsSectionHandler onOpenSettingsSection,
                                   DismissHandler onDismiss)
{
    // The handlers arrive by value and are moved on, so they must not be used here after this
    // call.
    return new CommandPaletteOverlay(inputs.menuController, std::move(onSelectTab),
                                     std::move(onOpenSettingsSection), std::move(onDismiss));
}

} // namespace rezuror
