#include "ui/settings/SettingsPaneSwitch.h"

#include "account/AuthViews.h"
#include "dictation/DictationMenuController.h"
#include "ui/ObservabilitySettingsPane.h"
#include "ui/featurepanes/ModelSettingsPane.h"
#include "ui/panels/WritingStyleSettingsPane.h"

#include <QLabel>
#include <QVBoxLayout>

namespace rezuror {

namespace {

// A section whose pane is not built yet says so in its own words.
QWidget* paneNotBuiltYet(SettingsSection section)
{
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("settingsPanePlaceholder"));
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* line = new QLabel(QStringLiteral("The %1 settings are not available yet.")
                                .arg(title(section)));
    line->setWordWrap(true);
    layout->addWidget(line);
    layout->addStretch();
    return pane;
}

QWidget* accountPane(const SettingsPaneInputs& inputs)
{
    auto* view = new AuthSettingsView(inputs.menuController, inputs.pasteboard);
    QFont font = view->font();
    font.setPointSize(14);
    font.setWeight(QFont::Medium);
    view->setFont(font);
    return view;
}

} // namespace

QWidget* selectedSettingsPane(SettingsSection effectiveSection, const SettingsPaneInputs& inputs)
{
    switch (effectiveSection) {
    case SettingsSection::general:
        return paneNotBuiltYet(effectiveSection);
    case SettingsSection::model:
        return new ModelSettingsPane(inputs.menuController);
    case SettingsSection::translation:
        return paneNotBuiltYet(effectiveSection);
    case SettingsSection::updates:
        return paneNotBuiltYet(effectiveSection);
    case SettingsSection::writingStyle:
        return new WritingStyleSettingsPane(inputs.menuController);
    case SettingsSection::system:
        return paneNotBuiltYet(effectiveSection);
    case SettingsSection::meeting:
        return paneNotBuiltYet(effectiveSection);
    case SettingsSection::cli:
        return paneNotBuiltYet(effectiveSection);
    case SettingsSection::privacy:
        return paneNotBuiltYet(effectiveSection);
    case SettingsSection::pasteReliability:
        return paneNotBuiltYet(effectiveSection);
    case SettingsSection::storage:
        return paneNotBuiltYet(effectiveSection);
    case SettingsSection::account:
        return accountPane(inputs);
    case SettingsSection::observability:
        return new ObservabilitySettingsPane(inputs.menuController);
    }
    return paneNotBuiltYet(effectiveSection);
}

} // namespace rezuror
