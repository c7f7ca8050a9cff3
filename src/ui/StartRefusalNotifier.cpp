/*
 * Turns the controller's startRefused signal into a desktop notification, and a click on that
 * notification back into the fix. The fix travels in the notification's userInfo as an integer,
 * with a settings section beside it where one applies, so the click acts on what was posted even
 * if the controller has recorded another refusal since.
 */
#include "ui/StartRefusalNotifier.h"

#include "dictation/DictationMenuController.h"
#include "platform/foundation/Uuid.h"
#include "platform/notifications/NotificationCenter.h"
#include "ui/home/RecoveryActionSettingsSection.h"
#include "ui/settings/SettingsSection.h"

#include <QPointer>

namespace rezuror {

namespace {

const QString actionKey = QStringLiteral("readyCheckAction");
const QString sectionKey = QStringLiteral("settingsSection");

} // namespace

StartRefusalNotifier::StartRefusalNotifier(DictationMenuController& controller,
                                           platform::NotificationCenter& notifications,
                                           std::function<bool()> isWindowShown,
                                           std::function<void(SettingsSection)> openSettingsSection,
                                           QObject* parent)
    : QObject(parent), controller_(controller), notifications_(notifications),
      isWindowShown_(std::move(isWindowShown)), openSettingsSection_(std::move(openSettingsSection))
{
    connect(&controller_, &DictationMenuController::startRefused, this,
            &StartRefusalNotifier::notify);
    connect(&notifications_, &platform::NotificationCenter::actionInvoked, this,
            [this](const QString&, const QString& action, const QVariantMap& userInfo) {
                // A refusal posted without a fix carries no actionKey, so clicking it does nothing
                // here.
                if (!userInfo.contains(actionKey) ||
                    (action != fixActionIdentifier &&
                     action != platform::NotificationActionIdentifiers::defaultAction))
                    return;
                const int raw = userInfo.value(actionKey).toInt();
                // Guards the cast below: openAppSettings has to stay the last enumerator, since a
                // higher value is dropped here.
                if (raw < 0 || raw > int(ReadyCheckAction::openAppSettings))
                    return;
                const auto section =
                    settingsSectionFromRawValue(userInfo.value(sectionKey).toString());
                // A section takes precedence; with no section, an unrecognised one or no opener,
                // the controller performs the fix itself.
                if (section && openSettingsSection_) {
                    openSettingsSection_(*section);
                    return;
                }
                controller_.performReadyCheckAction(static_cast<ReadyCheckAction>(raw));
            });
}

void StartRefusalNotifier::notify()
{
    const auto& message = controller_.lastStartupErrorMessage();
    // Without an isWindowShown_ callback the window counts as not shown, so the notification is
    // posted.
    if (!message || (isWindowShown_ && isWindowShown_()))
        return;
    platform::NotificationContent content;
    content.title = QStringLiteral("rezuror");
    content.body = *message;
    content.playsDefaultSound = true;
    const auto& title = controller_.lastStartupRecoveryActionTitle();
    const auto& action = controller_.lastStartupRecoveryAction();
    if (title && action) {
        // One kind of notification for each fix, since a kind carries its button's title.
        const QString category = categoryPrefix + QString::number(int(*action));
        // Registered before the request is added, so the category it names already has its button;
        // action 2 goes under "rezuror.start-refused.2".
        notifications_.registerNotificationCategories(
            {{category, {{fixActionIdentifier, *title}}}});
        content.categoryIdentifier = category;
        content.userInfo.insert(actionKey, int(*action));
        if (const auto section = settingsSectionFixing(*action, controller_))
            content.userInfo.insert(sectionKey, toRawValue(*section));
    }
    // A new identifier each time makes a repeated refusal a request of its own.
    notifications_.add(platform::NotificationRequest{platform::newUpperUuidString(), content});
}

} // namespace rezuror
