#include "ui/workbench/WorkbenchChildren.h"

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

// A panel whose own view is not built yet: its title over what it holds for now.
QWidget* standInPanel(const QString& title, QWidget* body)
{
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(32, 28, 32, 72);
    auto* heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("panelTitle"));
    QFont font = heading->font();
    font.setPointSizeF(19);
    font.setBold(true);
    heading->setFont(font);
    column->addWidget(heading);
    if (!body) {
        body = new QLabel(QStringLiteral("This panel is not available yet."));
        body->setObjectName(QStringLiteral("panelNotAvailable"));
    }
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    return panel;
}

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

QWidget* makeControlPanel(const WorkbenchInputs& inputs, OpenSettingsSectionHandler,
                          SelectTabHandler)
{
    return standInPanel(QStringLiteral("Home"), makeReadinessStandIn(inputs));
}

QWidget* makeDictionaryPanel(const WorkbenchInputs&)
{
    return standInPanel(QStringLiteral("Dictionary"), nullptr);
}

QWidget* makeClipboardPanel(const WorkbenchInputs&, OpenSettingsSectionHandler)
{
    return standInPanel(QStringLiteral("Clipboard"), nullptr);
}

QWidget* makeSessionsPanel(const WorkbenchInputs&)
{
    return standInPanel(QStringLiteral("Sessions"), nullptr);
}

QWidget* makeSupportPanel(const WorkbenchInputs& inputs,
                          OpenSettingsSectionHandler onOpenSettingsSection)
{
    return standInPanel(QStringLiteral("Support"),
                        makeSupportDiagnosticsStandIn(inputs, std::move(onOpenSettingsSection)));
}

QWidget* makeSettingsOverlay(const WorkbenchInputs& inputs, SettingsSectionBinding selectedSection,
                             DismissHandler)
{
    return new SettingsOverlayStandIn(inputs, selectedSection);
}

QWidget* makePermissionSetupWizard(const WorkbenchInputs&)
{
    return nullptr;
}

QWidget* makeCommandPaletteOverlay(const WorkbenchInputs&, SelectTabHandler,
                                   OpenSettingsSectionHandler, DismissHandler)
{
    auto* palette = new QWidget;
    palette->setObjectName(QStringLiteral("commandPalette"));
    auto* column = new QVBoxLayout(palette);
    column->addStretch(1);
    auto* line = new QLabel(QStringLiteral("Commands are not available yet."));
    line->setObjectName(QStringLiteral("commandPaletteNotAvailable"));
    line->setAlignment(Qt::AlignCenter);
    line->setAutoFillBackground(true);
    column->addWidget(line);
    column->addStretch(1);
    return palette;
}

} // namespace rezuror
