/*
 * Turns the section chosen in the settings overlay into a newly built pane widget, passing on from
 * the shared inputs just what that pane's constructor takes. Control runs through one switch; a
 * value that matches no section ends in the Dictation pane, so the caller gets a widget for it
 * too. The panes are created without a parent, so nothing deletes them until the caller puts them
 * into its own widget tree or deletes them itself.
 */
#include "ui/settings/SettingsPaneSwitch.h"

#include "app/AppLaunchConfiguration.h"
#include "dictation/DictationMenuController.h"
#include "ui/ObservabilitySettingsPane.h"
#include "ui/account/AuthViews.h"
#include "ui/featurepanes/MeetingSettingsPane.h"
#include "ui/featurepanes/ModelSettingsPane.h"
#include "ui/featurepanes/TranslationSettingsPane.h"
#include "ui/kit/ZanCalmType.h"
#include "ui/panels/CLISettingsPane.h"
#include "ui/panels/WritingStyleSettingsPane.h"
#include "ui/settings/GeneralSettingsPane.h"
#include "ui/settings/PasteReliabilitySettingsPane.h"
#include "ui/settings/PrivacySettingsPane.h"
#include "ui/settings/StorageSettingsPane.h"
#include "ui/settings/SystemSettingsPane.h"
#include "ui/settings/UpdatesSettingsPane.h"

#include <QFont>

namespace rezuror {

namespace {

// Developer-only content shows on the "dev" keychain channel alone.
bool developerDiagnosticsEnabled()
{
    // Resolved again on each call rather than cached. The comparison is exact and case-sensitive,
    // so a channel named "Dev" does not count.
    return AppLaunchConfiguration::resolvedKeyringChannel(
               AppLaunchConfiguration::currentApplicationIdentifier(),
               AppLaunchConfiguration::currentEnvironment()) == QLatin1String("dev");
}

QWidget* accountPane(const SettingsPaneInputs& inputs)
{
    auto* view = new AuthSettingsView(inputs.menuController, inputs.pasteboard);
    // The view's own font is copied, changed and set back, so the family and other attributes stay
    // as they were and just size and weight differ. Child widgets that set no font of their own
    // inherit it.
    QFont font = view->font();
    font.setPointSizeF(ZanCalmType::points(14));
    font.setWeight(QFont::Medium);
    view->setFont(font);
    return view;
}

} // namespace

QList<GeneralSettingsPane::HotkeyPreset> dictationHotkeyPresets()
{
    // Fn stands alone with an empty modifier set. The other two share the space key and differ by
    // their modifiers only, with the option modifier labelled "Alt".
    return {
        {QStringLiteral("fn"), QStringLiteral("Fn"),
         DictationHotkey{DictationHotkeyKey::function, HotkeyModifiers()}},
        {QStringLiteral("option-space"), QStringLiteral("Alt+Space"),
         DictationHotkey{DictationHotkeyKey::space, HotkeyModifiers(HotkeyModifiers::option)}},
        {QStringLiteral("ctrl-shift-space"), QStringLiteral("Ctrl+Shift+Space"),
         DictationHotkey{DictationHotkeyKey::space,
                         HotkeyModifiers(HotkeyModifiers::control | HotkeyModifiers::shift)}},
    };
}

QWidget* selectedSettingsPane(SettingsSection effectiveSection, const SettingsPaneInputs& inputs)
{
    // There is no default label, so a compiler that warns about unhandled enum cases points out a
    // section added without a pane.
    switch (effectiveSection) {
    case SettingsSection::general:
        return new GeneralSettingsPane(inputs.menuController, dictationHotkeyPresets());
    case SettingsSection::model:
        return new ModelSettingsPane(inputs.menuController);
    case SettingsSection::translation:
        return new TranslationSettingsPane(inputs.menuController, inputs.standardDefaults,
                                           inputs.pasteboard);
    case SettingsSection::updates:
        return new UpdatesSettingsPane(inputs.softwareUpdateChecker);
    case SettingsSection::writingStyle:
        return new WritingStyleSettingsPane(inputs.menuController);
    case SettingsSection::system:
        return new SystemSettingsPane(inputs.menuController);
    case SettingsSection::meeting:
        // The developer flag is read while the pane is being built; an existing Meeting pane does
        // not follow a later change.
        return new MeetingSettingsPane(inputs.menuController, developerDiagnosticsEnabled());
    case SettingsSection::cli:
        return new CLISettingsPane(inputs.menuController, inputs.standardDefaults);
    case SettingsSection::privacy:
        return new PrivacySettingsPane(inputs.menuController, inputs.onOpenSettingsSection);
    case SettingsSection::pasteReliability:
        return new PasteReliabilitySettingsPane(inputs.menuController);
    case SettingsSection::storage:
        return new StorageSettingsPane(inputs.menuController);
    case SettingsSection::account:
        return accountPane(inputs);
    case SettingsSection::observability:
        return new ObservabilitySettingsPane(inputs.menuController);
    }
    // Not a section at all: Dictation shows, as for a section this build hides.
    return new GeneralSettingsPane(inputs.menuController, dictationHotkeyPresets());
}

} // namespace rezuror
