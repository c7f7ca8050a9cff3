// Permission statuses and requests: Accessibility (the features that need it follow the
// actual trust), system-audio recording, notifications for meeting prompts, and the
// first-run permission wizard's completion flag.
#include "dictation/DictationMenuController.h"

#include "audio/MicrophonePermissionAlertPresenting.h"
#include "audio/SystemSettingsOpening.h"
#include "delivery/AccessibilityDependentSettingsModel.h"
#include "meetings/MeetingLaunchPromptPresenting.h"
#include "meetings/ScreenRecordingPermissionControlling.h"
#include "onboarding/PermissionSetupWizardProgressStoring.h"

#include <QPointer>

namespace rezuror {

namespace {

// The desktop names are adapted: this program runs on many Linux desktops.
const QString notificationPendingTitle = QStringLiteral("Notification Permission Pending");
const QString notificationPendingMessage = QStringLiteral(
    "The desktop hasn\u2019t returned a notification permission decision yet. If you don\u2019t "
    "see a system prompt, open your desktop\u2019s settings \u2192 Notifications and look for "
    "rezuror.");
const QString notificationAlertsDisabledTitle = QStringLiteral("Notification Alerts Disabled");
const QString notificationAlertsDisabledMessage = QStringLiteral(
    "rezuror can schedule notifications, but alerts are disabled so meeting prompts won\u2019t "
    "appear as banners. Enable banners/alerts for rezuror in your desktop\u2019s settings \u2192 "
    "Notifications.");

} // namespace

void DictationMenuController::loadPermissionState()
{
    if (dependencies_.permissionSetupWizardProgressStore)
        permissionSetupWizardProgress_ =
            dependencies_.permissionSetupWizardProgressStore->loadPermissionSetupWizardProgress();
    if (AccessibilityDependentSettingsModel* model =
            dependencies_.accessibilityDependentSettingsModel) {
        for (auto signal : {&AccessibilityDependentSettingsModel::permissionStatusChanged,
                            &AccessibilityDependentSettingsModel::intendedSettingsChanged,
                            &AccessibilityDependentSettingsModel::effectiveSettingsChanged})
            connect(model, signal, this, &DictationMenuController::permissionStatusChanged);
    }
    refreshScreenRecordingPermissionStatus();
}

AccessibilityDependentSettings DictationMenuController::accessibilityDependentSettings() const
{
    const auto* model = dependencies_.accessibilityDependentSettingsModel;
    return model ? model->effectiveSettings() : AccessibilityDependentSettings{};
}

void DictationMenuController::requestAccessibilityPermission()
{
    if (auto* model = dependencies_.accessibilityDependentSettingsModel)
        model->requestAccessibilityPermission();
}

void DictationMenuController::applyAccessibilityDependentSettings(
    const AccessibilityDependentSettings& settings)
{
    // Switching a feature on without trust asks first and, when that does not help, shows
    // the alert and keeps everything as it was.
    if (auto* model = dependencies_.accessibilityDependentSettingsModel)
        model->requestSettingsChange(settings);
}

void DictationMenuController::setScreenRecordingPermissionStatus(
    ScreenRecordingPermissionStatus status)
{
    if (status == screenRecordingPermissionStatus_)
        return;
    screenRecordingPermissionStatus_ = status;
    emit permissionStatusChanged();
}

void DictationMenuController::setMeetingNotificationPermissionStatus(
    MeetingNotificationPermissionStatus status)
{
    if (status == meetingNotificationPermissionStatus_)
        return;
    meetingNotificationPermissionStatus_ = status;
    emit permissionStatusChanged();
}

void DictationMenuController::requestScreenRecordingPermission()
{
    if (auto* controller = dependencies_.screenRecordingPermissionController)
        controller->requestAccess();
    refreshScreenRecordingPermissionStatus();
}

void DictationMenuController::refreshScreenRecordingPermissionStatus()
{
    if (!dependencies_.screenRecordingPermissionController)
        return;
    // Read on the next turn of the event loop; the caller does not wait for it.
    QPointer<DictationMenuController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->setScreenRecordingPermissionStatus(
                    self->dependencies_.screenRecordingPermissionController->currentStatus());
        },
        Qt::QueuedConnection);
}

void DictationMenuController::refreshMeetingNotificationPermissionStatus()
{
    auto* presenter = dependencies_.meetingLaunchPromptPresenter;
    if (!presenter)
        return;
    QPointer<DictationMenuController> self(this);
    presenter->currentPromptAuthorizationStatus([self](MeetingNotificationPermissionStatus status) {
        if (self)
            self->setMeetingNotificationPermissionStatus(status);
    });
}

void DictationMenuController::refreshPermissionStatuses()
{
    // The trust is read again and the dependent features follow it; the stored choices
    // stay as the user made them.
    refreshAccessibilityPermissionStatus();
    refreshScreenRecordingPermissionStatus();
    refreshMeetingNotificationPermissionStatus();
}

void DictationMenuController::requestNotificationPermission()
{
    if (auto* presenter = dependencies_.meetingLaunchPromptPresenter)
        presenter->requestPromptAuthorizationIfNeeded();
    startNotificationPermissionPoll(false);
}

void DictationMenuController::requestMeetingDetectionNotificationPermission()
{
    if (auto* presenter = dependencies_.meetingLaunchPromptPresenter)
        presenter->requestPromptAuthorizationIfNeeded();
    startNotificationPermissionPoll(true);
}

void DictationMenuController::startNotificationPermissionPoll(bool alertsOnOutcome)
{
    if (!dependencies_.meetingLaunchPromptPresenter)
        return;
    // A newer poll replaces a running one: the older one's reads are dropped.
    const std::uint64_t generation = ++notificationPermissionPollGeneration_;
    isNotificationPermissionPollRunning_ = true;
    notificationPermissionPollDeadline_.setRemainingTime(
        dependencies_.notificationPermissionPollDuration);
    pollNotificationPermissionStatus(generation, alertsOnOutcome);
}

void DictationMenuController::pollNotificationPermissionStatus(std::uint64_t generation,
                                                               bool alertsOnOutcome)
{
    QPointer<DictationMenuController> self(this);
    dependencies_.meetingLaunchPromptPresenter->currentPromptAuthorizationStatus(
        [self, generation, alertsOnOutcome](MeetingNotificationPermissionStatus status) {
            if (!self || generation != self->notificationPermissionPollGeneration_)
                return;
            // Every read is published, an unchanged one too.
            self->meetingNotificationPermissionStatus_ = status;
            emit self->permissionStatusChanged();
            if (status != MeetingNotificationPermissionStatus::notDetermined) {
                self->finishNotificationPermissionPoll(alertsOnOutcome);
                return;
            }
            // Still undecided: ask again after a pause, unless the time is up by then.
            QTimer::singleShot(
                self->dependencies_.notificationPermissionPollInterval, self.data(),
                [self, generation, alertsOnOutcome] {
                    if (!self || generation != self->notificationPermissionPollGeneration_)
                        return;
                    if (self->notificationPermissionPollDeadline_.hasExpired())
                        self->finishNotificationPermissionPoll(alertsOnOutcome);
                    else
                        self->pollNotificationPermissionStatus(generation, alertsOnOutcome);
                });
        });
}

void DictationMenuController::finishNotificationPermissionPoll(bool alertsOnOutcome)
{
    isNotificationPermissionPollRunning_ = false;
    emit permissionStatusChanged();
    if (!alertsOnOutcome)
        return;
    switch (meetingNotificationPermissionStatus_) {
    case MeetingNotificationPermissionStatus::notDetermined:
        presentMeetingNotificationPermissionAlert(notificationPendingTitle,
                                                  notificationPendingMessage);
        return;
    case MeetingNotificationPermissionStatus::authorizedAlertsDisabled:
        presentMeetingNotificationPermissionAlert(notificationAlertsDisabledTitle,
                                                  notificationAlertsDisabledMessage);
        return;
    case MeetingNotificationPermissionStatus::unavailable:
    case MeetingNotificationPermissionStatus::denied:
    case MeetingNotificationPermissionStatus::authorized:
        return;
    }
}

void DictationMenuController::presentMeetingNotificationPermissionAlert(const QString& title,
                                                                        const QString& message)
{
    auto* presenter = dependencies_.meetingNotificationPermissionAlertPresenter;
    if (!presenter)
        return;
    SystemSettingsOpening* opener = dependencies_.systemSettingsOpener;
    presenter->present(
        {title, message, QStringLiteral("Open Notifications Settings"), QStringLiteral("OK")},
        [opener] {
            if (opener)
                opener->openNotificationsSettings();
        });
}

void DictationMenuController::completePermissionSetupWizard()
{
    // Saved every time, also when it already was complete.
    permissionSetupWizardProgress_.isCompleted = true;
    if (dependencies_.permissionSetupWizardProgressStore)
        dependencies_.permissionSetupWizardProgressStore->savePermissionSetupWizardProgress(
            permissionSetupWizardProgress_);
    emit permissionStatusChanged();
}

void DictationMenuController::resetPermissionSetupWizardProgress()
{
    permissionSetupWizardProgress_.isCompleted = false;
    if (dependencies_.permissionSetupWizardProgressStore)
        dependencies_.permissionSetupWizardProgressStore->savePermissionSetupWizardProgress(
            permissionSetupWizardProgress_);
    emit permissionStatusChanged();
}

} // namespace rezuror
