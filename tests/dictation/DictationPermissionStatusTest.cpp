// Permission statuses and requests through the controller: the Accessibility gate and the
// rule that the dependent features follow the trust while the user's choices stay stored,
// the system-audio and notification refreshes, the notification poll and its alerts, and
// the permission wizard's completion flag.
#include "ControllerHarness.h"

#include "platform/hotkeys/InMemoryGlobalHotKeys.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using test::ControllerStores;
using test::waitUntil;

// The two stored choices behind AccessibilityDependentSettings. Its fields stand in the order
// context, auto-paste, so {true, false} keeps context on and turns auto-paste off. The tests read
// these keys straight from the defaults to tell the stored choice from the effective value the
// controller reports.
const QString contextKey = QStringLiteral("dictation.context.enabled");
const QString autoPasteKey = QStringLiteral("dictation.output.auto.paste.enabled");

class DictationPermissionStatusTest : public testing::Test {
protected:
    // Copies pollDuration into the dependencies at the time of the call, so a test that wants
    // another duration must set it beforehand. A second call over the same stores gives a
    // controller that starts from what the first one saved, which is how a restart is played.
    std::unique_ptr<DictationMenuController> makeController()
    {
        auto dependencies = stores->dependencies(registrar);
        dependencies.notificationPermissionPollDuration = pollDuration;
        // At one read about every 20 ms the default 2000 ms leave room for some 100 reads, far
        // more than the four the longest deciding case needs.
        dependencies.notificationPermissionPollInterval = std::chrono::milliseconds(20);
        return std::make_unique<DictationMenuController>(dependencies);
    }
    void setTrusted(bool trusted) { stores->resultKeystrokes.setAvailable(trusted); }

    // Declared before stores, whose initialiser takes its path from home; members are initialised
    // in this order and destroyed in reverse.
    test::TemporaryHome home;
    std::unique_ptr<ControllerStores> stores =
        std::make_unique<ControllerStores>(home.configHome());
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    std::chrono::milliseconds pollDuration{2000};
};

TEST_F(DictationPermissionStatusTest, TurningAFeatureOffNeedsNoTrust)
{
    stores->defaults.setBool(contextKey, true);
    stores->defaults.setBool(autoPasteKey, true);
    setTrusted(false);
    auto controller = makeController();
    EXPECT_EQ(controller->accessibilityPermissionStatus(),
              AccessibilityPermissionStatus::notTrusted);

    // Only auto-paste changes, from on to off, and context was already on. Nothing is newly
    // switched on, so the request is accepted without trust.
    controller->applyAccessibilityDependentSettings({true, false});
    EXPECT_EQ(controller->intendedAccessibilityDependentSettings(),
              (AccessibilityDependentSettings{true, false}));
    EXPECT_EQ(stores->defaults.boolValue(autoPasteKey), false);
    EXPECT_EQ(stores->defaults.boolValue(contextKey), true);
    // A default AccessibilityDependentSettings has both fields off. Context is still chosen, yet
    // it has no effect until trust is given.
    EXPECT_EQ(controller->accessibilityDependentSettings(), (AccessibilityDependentSettings{}));
    EXPECT_TRUE(stores->accessibilityAlerts.presented.empty());
}

TEST_F(DictationPermissionStatusTest, SwitchingOnWithoutTrustShowsTheAlertAndChangesNothing)
{
    stores->defaults.setBool(contextKey, false);
    stores->defaults.setBool(autoPasteKey, false);
    setTrusted(false);
    auto controller = makeController();

    // The same request as in the test before, but here context is stored as off, so it would be
    // switched on. That needs trust, and the whole request is dropped.
    controller->applyAccessibilityDependentSettings({true, false});
    EXPECT_EQ(controller->intendedAccessibilityDependentSettings(),
              (AccessibilityDependentSettings{}));
    EXPECT_EQ(stores->defaults.boolValue(contextKey), false);
    EXPECT_EQ(stores->defaults.boolValue(autoPasteKey), false);
    ASSERT_EQ(stores->accessibilityAlerts.presented.size(), 1u);
    EXPECT_EQ(stores->accessibilityAlerts.presented.front().title,
              QStringLiteral("Accessibility Access Required"));
}

TEST_F(DictationPermissionStatusTest, EffectiveSettingsFollowTrustWhileTheChoicesStay)
{
    stores->defaults.setBool(contextKey, true);
    stores->defaults.setBool(autoPasteKey, false);
    setTrusted(true);
    auto controller = makeController();
    controller->applyAccessibilityDependentSettings({true, true});
    EXPECT_EQ(controller->accessibilityDependentSettings(),
              (AccessibilityDependentSettings{true, true}));

    // Connected after the first apply, so only signals caused by the loss of trust are counted.
    // The check below asks for at least one, not for an exact number.
    int changes = 0;
    QObject::connect(controller.get(), &DictationMenuController::permissionStatusChanged,
                     [&changes] { ++changes; });
    setTrusted(false);
    controller->refreshPermissionStatuses();
    EXPECT_EQ(controller->accessibilityPermissionStatus(),
              AccessibilityPermissionStatus::notTrusted);
    EXPECT_EQ(controller->accessibilityDependentSettings(), (AccessibilityDependentSettings{}));
    EXPECT_EQ(controller->intendedAccessibilityDependentSettings(),
              (AccessibilityDependentSettings{true, true}));
    EXPECT_EQ(stores->defaults.boolValue(contextKey), true);
    EXPECT_EQ(stores->defaults.boolValue(autoPasteKey), true);
    EXPECT_GT(changes, 0);

    // Trust comes back: the features resume with no action of the user.
    setTrusted(true);
    controller->refreshPermissionStatuses();
    EXPECT_EQ(controller->accessibilityDependentSettings(),
              (AccessibilityDependentSettings{true, true}));
}

TEST_F(DictationPermissionStatusTest, ScreenRecordingStatusIsReadAtStartAndAfterARequest)
{
    stores->screenRecordingPermission.status = ScreenRecordingPermissionStatus::denied;
    auto controller = makeController();
    // The start-up read runs on a later turn of the event loop.
    EXPECT_EQ(controller->screenRecordingPermissionStatus(),
              ScreenRecordingPermissionStatus::notDetermined);
    ASSERT_TRUE(waitUntil([&] {
        return controller->screenRecordingPermissionStatus() ==
               ScreenRecordingPermissionStatus::denied;
    }));

    stores->screenRecordingPermission.grantsOnRequest = true;
    controller->requestScreenRecordingPermission();
    EXPECT_EQ(stores->screenRecordingPermission.requestCount, 1);
    ASSERT_TRUE(waitUntil([&] {
        return controller->screenRecordingPermissionStatus() ==
               ScreenRecordingPermissionStatus::authorized;
    }));
}

TEST_F(DictationPermissionStatusTest, NotificationPollPublishesEveryReadUntilTheDecision)
{
    // Three reads stay undecided and the fourth brings the decision, so readCount ends at 4 and
    // notDetermined is published three times.
    stores->meetingPrompts.decidesAfter = 3;
    stores->meetingPrompts.decision = MeetingNotificationPermissionStatus::denied;
    auto controller = makeController();
    EXPECT_EQ(controller->meetingNotificationPermissionStatus(),
              MeetingNotificationPermissionStatus::notDetermined);
    std::vector<MeetingNotificationPermissionStatus> published;
    // The slot asks the controller for the status instead of getting it with the signal, so the
    // controller must store a read before it emits.
    QObject::connect(controller.get(), &DictationMenuController::permissionStatusChanged, [&] {
        published.push_back(controller->meetingNotificationPermissionStatus());
    });

    controller->requestMeetingDetectionNotificationPermission();
    EXPECT_EQ(stores->meetingPrompts.requestCount, 1);
    EXPECT_TRUE(controller->isNotificationPermissionPollRunning());
    ASSERT_TRUE(waitUntil([&] { return !controller->isNotificationPermissionPollRunning(); }));
    EXPECT_EQ(stores->meetingPrompts.readCount, 4);
    EXPECT_EQ(controller->meetingNotificationPermissionStatus(),
              MeetingNotificationPermissionStatus::denied);
    // The status was notDetermined before the poll as well, so these three signals come from reads
    // that changed nothing. A controller that signalled only on a change would publish none of
    // them.
    EXPECT_EQ(std::count(published.begin(), published.end(),
                         MeetingNotificationPermissionStatus::notDetermined),
              3);
    // Denied needs no alert.
    EXPECT_TRUE(stores->notificationAlerts.presented.empty());
}

// One outcome of the poll. meetingDetection selects which of the two request methods starts it,
// and an empty alertTitle means that no alert may appear.
struct NotificationOutcomeCase {
    const char* name;
    bool meetingDetection;
    int decidesAfter; // a large number: no decision within the poll's time
    MeetingNotificationPermissionStatus decision;
    std::optional<QString> alertTitle;
};

// The base fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second testing::Test.
class NotificationOutcomeTest : public DictationPermissionStatusTest,
                                public testing::WithParamInterface<NotificationOutcomeCase> {};

TEST_P(NotificationOutcomeTest, AlertsOnlyWhereTheUserMustAct)
{
    const NotificationOutcomeCase& c = GetParam();
    // Must come before makeController, which copies it. The short time lets the undecided cases
    // run out after about 15 reads instead of 100.
    pollDuration = std::chrono::milliseconds(300);
    stores->meetingPrompts.decidesAfter = c.decidesAfter;
    stores->meetingPrompts.decision = c.decision;
    auto controller = makeController();
    if (c.meetingDetection)
        controller->requestMeetingDetectionNotificationPermission();
    else
        controller->requestNotificationPermission();
    ASSERT_TRUE(waitUntil([&] { return !controller->isNotificationPermissionPollRunning(); }));
    // The alert goes through the presenter, which shows it later.
    if (!c.alertTitle) {
        EXPECT_TRUE(stores->notificationAlerts.presented.empty());
        return;
    }
    ASSERT_EQ(stores->notificationAlerts.presented.size(), 1u);
    const auto& alert = stores->notificationAlerts.presented.front();
    EXPECT_EQ(alert.title, *c.alertTitle);
    EXPECT_EQ(alert.openSettingsButtonTitle, QStringLiteral("Open Notifications Settings"));
    EXPECT_EQ(alert.cancelButtonTitle, QStringLiteral("OK"));
    EXPECT_TRUE(alert.message.contains(QStringLiteral("Notifications")))
        << alert.message.toStdString();
}

// The first two rows differ only in the request method: when time runs out undecided, meeting
// detection raises an alert and the setup path stays silent. Their decision is never reached,
// since a million reads at 20 ms far outlast 300 ms. Each name becomes part of a test name and so
// must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotificationOutcomeTest,
    testing::Values(
        NotificationOutcomeCase{"UndecidedFromMeetingDetection", true, 1'000'000,
                                MeetingNotificationPermissionStatus::authorized,
                                QStringLiteral("Notification Permission Pending")},
        NotificationOutcomeCase{"UndecidedFromSetup", false, 1'000'000,
                                MeetingNotificationPermissionStatus::authorized, std::nullopt},
        NotificationOutcomeCase{"AlertsDisabledFromMeetingDetection", true, 1,
                                MeetingNotificationPermissionStatus::authorizedAlertsDisabled,
                                QStringLiteral("Notification Alerts Disabled")},
        NotificationOutcomeCase{"AuthorizedFromMeetingDetection", true, 0,
                                MeetingNotificationPermissionStatus::authorized, std::nullopt},
        NotificationOutcomeCase{"UnavailableEndsAtOnce", true, 0,
                                MeetingNotificationPermissionStatus::unavailable, std::nullopt}),
    [](const testing::TestParamInfo<NotificationOutcomeCase>& info) { return info.param.name; });

TEST_F(DictationPermissionStatusTest, UnavailableNotificationsEndThePollAfterOneRead)
{
    stores->meetingPrompts.decision = MeetingNotificationPermissionStatus::unavailable;
    auto controller = makeController();
    controller->requestNotificationPermission();
    ASSERT_TRUE(waitUntil([&] { return !controller->isNotificationPermissionPollRunning(); }));
    // Unavailable counts as a final answer. If the poll took it for undecided, it would go on
    // reading until its 2000 ms were over.
    EXPECT_EQ(stores->meetingPrompts.readCount, 1);
    EXPECT_EQ(controller->meetingNotificationPermissionStatus(),
              MeetingNotificationPermissionStatus::unavailable);
}

TEST_F(DictationPermissionStatusTest, WizardCompletionIsSavedEveryTimeAndSurvivesARestart)
{
    const QString key = QStringLiteral("dictation.onboarding.permission.setup.progress");
    auto controller = makeController();
    EXPECT_FALSE(controller->permissionSetupWizardProgress().isCompleted);
    controller->completePermissionSetupWizard();
    EXPECT_TRUE(controller->permissionSetupWizardProgress().isCompleted);
    ASSERT_TRUE(stores->defaults.contains(key));
    // Removes the saved flag while the controller still holds the progress as completed. The
    // second call has to write again, so a shortcut that skips saving when already completed would
    // fail here.
    stores->defaults.removeObject(key);
    controller->completePermissionSetupWizard();
    EXPECT_TRUE(stores->defaults.contains(key));
    // The first controller is gone before the next is built, so the completed state can only come
    // from the stores.
    controller.reset();

    auto next = makeController();
    EXPECT_TRUE(next->permissionSetupWizardProgress().isCompleted);
    next->resetPermissionSetupWizardProgress();
    EXPECT_FALSE(stores->wizardProgressStore.loadPermissionSetupWizardProgress().isCompleted);
}

} // namespace
} // namespace rezuror
