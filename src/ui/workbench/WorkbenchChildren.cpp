#include "ui/workbench/WorkbenchChildren.h"

#include "ui/home/CommandPaletteOverlay.h"
#include "ui/home/ControlPanel.h"
#include "ui/home/PermissionSetupWizard.h"
#include "ui/panels/ClipboardPanel.h"
#include "ui/panels/DictionaryPanel.h"
#include "ui/panels/SupportPanel.h"
#include "ui/sessions/SessionsPanel.h"

#include "ui/settings/SettingsPaneSwitch.h"
#include "platform/updates/FeedSoftwareUpdateChecker.h"
#include "ui/workbench/WorkbenchNavigation.h"
#include "ui/workbench/WorkbenchStandIns.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace rezuror {

SettingsSection SettingsSectionBinding::value() const
{
    return navigation_->selectedSettingsSection();
}

void SettingsSectionBinding::setValue(SettingsSection section) const
{
    navigation_->setSelectedSettingsSection(section);
}

void SettingsSectionBinding::onChange(QObject* context,
                                      std::function<void(SettingsSection)> follow) const
{
    QObject::connect(navigation_, &WorkbenchNavigation::selectedSettingsSectionChanged, context,
                     std::move(follow));
}

namespace {

// The settings overlay until its own view exists: the bound section's title over its pane,
// built anew whenever the section changes.
class SettingsOverlayStandIn final : public QWidget {
public:
    SettingsOverlayStandIn(const WorkbenchInputs& inputs, SettingsSectionBinding selectedSection)
        : selectedSection_(selectedSection),
          paneInputs_{inputs.menuController, inputs.softwareUpdateChecker, inputs.pasteboard,
                      inputs.defaults,
                      [selectedSection](SettingsSection section) {
                          selectedSection.setValue(section);
                      }}
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(32, 28, 32, 72);
        heading_ = new QLabel;
        heading_->setObjectName(QStringLiteral("settingsSectionTitle"));
        QFont font = heading_->font();
        font.setPointSizeF(19);
        font.setBold(true);
        heading_->setFont(font);
        column->addWidget(heading_);
        scroll_ = new QScrollArea;
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setWidgetResizable(true);
        column->addWidget(scroll_, 1);
        show(selectedSection_.value());
        selectedSection_.onChange(this, [this](SettingsSection section) { show(section); });
    }

private:
    void show(SettingsSection section)
    {
        heading_->setText(title(section));
        heading_->setAccessibleName(title(section));
        // The old pane goes once the event that changed the section is over: a screen
        // reader's request may still be on its way to it.
        if (QWidget* previous = scroll_->takeWidget()) {
            previous->hide();
            previous->deleteLater();
        }
        // The Models pane of the switch, with its local model sheet, crashes the program
        // under a screen reader now and then (a request of the accessibility bus for a
        // deleted object); the plain model list stands in until that is mended.
        scroll_->setWidget(section == SettingsSection::model
                               ? makeModelSetupStandIn(paneInputs_.menuController)
                               : selectedSettingsPane(section, paneInputs_));
    }

    SettingsSectionBinding selectedSection_;
    SettingsPaneInputs paneInputs_;
    QLabel* heading_ = nullptr;
    QScrollArea* scroll_ = nullptr;
};

} // namespace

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
    return new SupportPanel(inputs.menuController,
                            inputs.developerDiagnosticsEnabled && inputs.developerDiagnosticsEnabled(),
                            std::move(onOpenSettingsSection));
}

QWidget* makeSettingsOverlay(const WorkbenchInputs& inputs, SettingsSectionBinding selectedSection,
                             DismissHandler)
{
    return new SettingsOverlayStandIn(inputs, selectedSection);
}

QWidget* makePermissionSetupWizard(const WorkbenchInputs& inputs)
{
    return new PermissionSetupWizard(inputs.menuController);
}

QWidget* makeCommandPaletteOverlay(const WorkbenchInputs& inputs, SelectTabHandler onSelectTab,
                                   OpenSettingsSectionHandler onOpenSettingsSection,
                                   DismissHandler onDismiss)
{
    return new CommandPaletteOverlay(inputs.menuController, std::move(onSelectTab),
                                     std::move(onOpenSettingsSection), std::move(onDismiss));
}

} // namespace rezuror
