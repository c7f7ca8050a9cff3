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
// Shown when an alerting poll finishes with the stored status still notDetermined.
const QString notificationPendingMessage = QStringLiteral(
    "The desktop hasn\u2019t returned a notification permission decision yet. If you don\u2019t "
    "see a system prompt, open your desktop\u2019s settings \u2192 Notifications and look for "
    "rezuror.");
// Used for authorizedAlertsDisabled, where permission was granted but banners are off, so asking
// for permission again would not help.
const QString notificationAlertsDisabledTitle = QStringLiteral("Notification Alerts Disabled");
const QString notificationAlertsDisabledMessage = QStringLiteral(
    "rezuror can schedule notifications, but alerts are disabled so meeting prompts won\u2019t "
    "appear as banners. Enable banners/alerts for rezuror in your desktop\u2019s settings \u2192 "
    "Notifications.");

} // namespace

// Without a progress store the wizard progress keeps its current value. Call this once per
// controller: the connects below are not unique, so a second call would make each model change
// emit permissionStatusChanged twice.
void DictationPermissionsRuntime::loadPermissionState()
{
    if (controller_.dependencies_.permissionSetupWizardProgressStore)
        controller_.permissionSetupWizardProgress_ =
            controller_.dependencies_.permissionSetupWizardProgressStore
                ->loadPermissionSetupWizardProgress();
    if (AccessibilityDependentSettingsModel* model =
            controller_.dependencies_.accessibilityDependentSettingsModel) {
        // The three signals are funnelled into one, so listeners reread all the permission state
        // whichever of them fired. With the controller as context object, Qt drops the connections
        // when it is destroyed.
        for (auto signal : {&AccessibilityDependentSettingsModel::permissionStatusChanged,
                            &AccessibilityDependentSettingsModel::intendedSettingsChanged,
                            &AccessibilityDependentSettingsModel::effectiveSettingsChanged})
            QObject::connect(model, signal, &controller_,
                             &DictationMenuController::permissionStatusChanged);
    }
    // This read is queued, so the screen recording status still has its initial value when this
    // method returns; the real one follows once the event loop runs.
    controller_.refreshScreenRecordingPermissionStatus();
}

AccessibilityDependentSettings DictationMenuController::accessibilityDependentSettings() const
{
    // The effective settings are returned, not the intended ones, so callers see what is in force
    // under the current trust. Without a model they get default-constructed settings.
    const auto* model = dependencies_.accessibilityDependentSettingsModel;
    return model ? model->effectiveSettings() : AccessibilityDependentSettings{};
}

// Nothing is emitted here. Listeners learn of a change through the model's signals, which
// loadPermissionState forwards.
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

// Emits on a real change only, so repeated refreshes with the same answer do not disturb
// listeners.
void DictationPermissionsRuntime::setScreenRecordingPermissionStatus(
    ScreenRecordingPermissionStatus status)
{
    if (status == controller_.screenRecordingPermissionStatus_)
        return;
    controller_.screenRecordingPermissionStatus_ = status;
    emit controller_.permissionStatusChanged();
}

// Entry point for one-off refreshes, silent when nothing changed. The poll does not go through
// here: it writes the field itself and emits for unchanged reads too.
void DictationPermissionsRuntime::setMeetingNotificationPermissionStatus(
    MeetingNotificationPermissionStatus status)
{
    if (status == controller_.meetingNotificationPermissionStatus_)
        return;
    controller_.meetingNotificationPermissionStatus_ = status;
    emit controller_.permissionStatusChanged();
}

void DictationMenuController::requestScreenRecordingPermission()
{
    if (auto* controller = dependencies_.screenRecordingPermissionController)
        controller->requestAccess();
    // Comes after the request, and its read is queued, so the status is taken after requestAccess
    // has returned.
    refreshScreenRecordingPermissionStatus();
}

void DictationMenuController::refreshScreenRecordingPermissionStatus()
{
    // The queued lambda uses this pointer without checking it again, so the dependency must stay
    // set until that read has run.
    if (!dependencies_.screenRecordingPermissionController)
        return;
    // Read on the next turn of the event loop; the caller does not wait for it.
    QPointer<DictationMenuController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->permissions_.setScreenRecordingPermissionStatus(
                    self->dependencies_.screenRecordingPermissionController->currentStatus());
        },
        Qt::QueuedConnection);
}

void DictationMenuController::refreshMeetingNotificationPermissionStatus()
{
    auto* presenter = dependencies_.meetingLaunchPromptPresenter;
    // Without a presenter the last known status is kept; it is not reset to unavailable.
    if (!presenter)
        return;
    // The answer may arrive after the controller is gone, so the callback holds a QPointer, which
    // turns null on destruction, instead of a bare this.
    QPointer<DictationMenuController> self(this);
    presenter->currentPromptAuthorizationStatus([self](MeetingNotificationPermissionStatus status) {
        if (self)
            self->permissions_.setMeetingNotificationPermissionStatus(status);
    });
}

void DictationMenuController::refreshPermissionStatuses()
{
    // The trust is read again and the dependent features follow it; the stored choices
    // stay as the user made them.
    refreshAccessibilityPermissionStatus();
    refreshScreenRecordingPermissionStatus();
    // Leaves the poll generation alone, so a refresh during a running poll does not cancel it.
    refreshMeetingNotificationPermissionStatus();
}

void DictationMenuController::requestNotificationPermission()
{
    if (auto* presenter = dependencies_.meetingLaunchPromptPresenter)
        presenter->requestPromptAuthorizationIfNeeded();
    // Silent variant: the outcome shows in the status but raises no alert. The first read happens
    // at once, so a permission that was already decided can end the poll without any waiting.
    permissions_.startNotificationPermissionPoll(false);
}

void DictationMenuController::requestMeetingDetectionNotificationPermission()
{
    if (auto* presenter = dependencies_.meetingLaunchPromptPresenter)
        presenter->requestPromptAuthorizationIfNeeded();
    // Alerting variant: if the poll ends undecided or with alerts disabled, the user is told.
    permissions_.startNotificationPermissionPoll(true);
}

void DictationPermissionsRuntime::startNotificationPermissionPoll(bool alertsOnOutcome)
{
    // Leaves before the counter and the running flag are touched, since without a presenter no
    // read could end the poll.
    if (!controller_.dependencies_.meetingLaunchPromptPresenter)
        return;
    // A newer poll replaces a running one: the older one's reads are dropped.
    const std::uint64_t generation = ++notificationPermissionPollGeneration_;
    // Set without a signal of its own; the first read emits even when the status is unchanged, and
    // that is how listeners learn that a poll is running.
    controller_.isNotificationPermissionPollRunning_ = true;
    notificationPermissionPollDeadline_.setRemainingTime(
        controller_.dependencies_.notificationPermissionPollDuration);
    // The generation travels by value with the poll. If poll 1 is waiting when poll 2 starts, the
    // member becomes 2, and poll 1's callbacks compare 1 with 2 and return without finishing or
    // alerting. The alert choice of the newer poll therefore wins.
    pollNotificationPermissionStatus(generation, alertsOnOutcome);
}

// One round: read, publish, then finish or arm a timer for the next round. The presenter is used
// unchecked because startNotificationPermissionPoll has already tested it.
void DictationPermissionsRuntime::pollNotificationPermissionStatus(std::uint64_t generation,
                                                                   bool alertsOnOutcome)
{
    QPointer<DictationMenuController> self(&controller_);
    controller_.dependencies_.meetingLaunchPromptPresenter->currentPromptAuthorizationStatus(
        [self, generation, alertsOnOutcome](MeetingNotificationPermissionStatus status) {
            // The null test must come first, as the generation is read through self.
            if (!self || generation != self->permissions_.notificationPermissionPollGeneration_)
                return;
            // Every read is published, an unchanged one too.
            self->meetingNotificationPermissionStatus_ = status;
            emit self->permissionStatusChanged();
            if (status != MeetingNotificationPermissionStatus::notDetermined) {
                self->permissions_.finishNotificationPermissionPoll(alertsOnOutcome);
                return;
            }
            // Still undecided: ask again after a pause, unless the time is up by then.
            QTimer::singleShot(
                self->dependencies_.notificationPermissionPollInterval, self.data(),
                [self, generation, alertsOnOutcome] {
                    if (!self ||
                        generation != self->permissions_.notificationPermissionPollGeneration_)
                        return;
                    // The deadline is tested between rounds, not during the wait. With an interval
                    // of 2 s, a duration of 5 s and instant answers, reads happen at about 0, 2
                    // and 4 s, and the timer at 6 s finishes without another read.
                    if (self->permissions_.notificationPermissionPollDeadline_.hasExpired())
                        self->permissions_.finishNotificationPermissionPoll(alertsOnOutcome);
                    else
                        self->permissions_.pollNotificationPermissionStatus(generation,
                                                                            alertsOnOutcome);
                });
        });
}

void DictationPermissionsRuntime::finishNotificationPermissionPoll(bool alertsOnOutcome)
{
    // Cleared before the signal, so listeners that react to it already see the poll as ended.
    controller_.isNotificationPermissionPollRunning_ = false;
    emit controller_.permissionStatusChanged();
    if (!alertsOnOutcome)
        return;
    // Uses the stored status, which the last read or a refresh since then has set. There is no
    // default branch, so compilers can warn when a new status is left unhandled.
    switch (controller_.meetingNotificationPermissionStatus_) {
    case MeetingNotificationPermissionStatus::notDetermined:
        presentMeetingNotificationPermissionAlert(notificationPendingTitle,
                                                  notificationPendingMessage);
        return;
    case MeetingNotificationPermissionStatus::authorizedAlertsDisabled:
        presentMeetingNotificationPermissionAlert(notificationAlertsDisabledTitle,
                                                  notificationAlertsDisabledMessage);
        return;
    // These outcomes raise no alert; the signal above has already announced them.
    case MeetingNotificationPermissionStatus::unavailable:
    case MeetingNotificationPermissionStatus::denied:
    case MeetingNotificationPermissionStatus::authorized:
        return;
    }
}

void DictationPermissionsRuntime::presentMeetingNotificationPermissionAlert(const QString& title,
                                                                            const QString& message)
{
    auto* presenter = controller_.dependencies_.meetingNotificationPermissionAlertPresenter;
    if (!presenter)
        return;
    // The callback captures this pointer by value and does not touch the controller, so the opener
    // must outlive the alert. A null opener makes the callback do nothing.
    SystemSettingsOpening* opener = controller_.dependencies_.systemSettingsOpener;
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
    // The flag is set before saving so that the store receives it. Without a store, completion
    // lasts only as long as this controller.
    if (dependencies_.permissionSetupWizardProgressStore)
        dependencies_.permissionSetupWizardProgressStore->savePermissionSetupWizardProgress(
            permissionSetupWizardProgress_);
    emit permissionStatusChanged();
}

void DictationMenuController::resetPermissionSetupWizardProgress()
{
    // Only the completion flag is cleared; anything else in the progress is saved back as it
    // stands.
    permissionSetupWizardProgress_.isCompleted = false;
    if (dependencies_.permissionSetupWizardProgressStore)
        dependencies_.permissionSetupWizardProgressStore->savePermissionSetupWizardProgress(
            permissionSetupWizardProgress_);
    emit permissionStatusChanged();
}

} // namespace rezuror
