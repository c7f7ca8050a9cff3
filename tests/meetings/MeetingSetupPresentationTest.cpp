// The meeting setup's texts: the steps and their order, each step's status under the states
// it depends on, the reasons a step is disabled, the route sentence and the completion summary.
#include "meetings/MeetingSetupPresentation.h"

#include <gtest/gtest.h>

#include <functional>

namespace rezuror {
namespace {

using Action = MeetingSetupAction;
using Context = MeetingSetupPresentationContext;
using Notification = MeetingNotificationPermissionStatus;
using Permission = ScreenRecordingPermissionStatus;
using Severity = MeetingSetupReadinessSeverity;
using Step = MeetingSetupStep;
namespace Presentation = MeetingSetupPresentation;

// The fallback sentence expected whenever the route cannot be named. It ends without a space, so
// each text appended to it has to bring its own leading one.
const QString followsModelSentence =
    QStringLiteral("Meeting transcription follows the configured Meeting/Note Model in Models settings.");

// Starts from a default context and applies one change, so a case states just the fields it is
// about and the rest keep their defaults. The function must hold a callable, since calling an
// empty std::function throws.
Context contextWith(const std::function<void(Context&)>& change)
{
    Context context;
    change(context);
    return context;
}

// Ties the step list, the raw values, the ids and the reverse lookup to one another, then checks
// both ends of the chain that next() forms.
TEST(MeetingSetupStep, StepsComeInOrderAndEachNamesTheNext)
{
    int raw = 0;
    // The counter starts at 0 and grows by one per step, so a step's raw value must equal its
    // position in the list and its id must be that number as text. Reordering the list without
    // renumbering the steps, or leaving a gap, fails here.
    for (Step step : allMeetingSetupSteps) {
        EXPECT_EQ(toRawValue(step), raw);
        EXPECT_EQ(id(step), QString::number(raw));
        EXPECT_EQ(meetingSetupStepFromRawValue(raw), step);
        ++raw;
    }
    // The first link, the last link and the end of the chain: the system audio test is the last
    // step, so it has no next one.
    EXPECT_EQ(next(Step::overview), Step::systemAudioPermission);
    EXPECT_EQ(next(Step::microphoneInclusion), Step::systemAudioTest);
    EXPECT_FALSE(next(Step::systemAudioTest));
    // The seven steps take the raw values 0 to 6. 7 and -1 lie just outside that range and must
    // give no step instead of being clamped to the nearest one.
    EXPECT_FALSE(meetingSetupStepFromRawValue(7));
    EXPECT_FALSE(meetingSetupStepFromRawValue(-1));
}

// One route as the context holds it and the sentence it must produce. Both inputs are optional
// because an unknown value reads differently from a blank summary or from a route that is not in
// the cloud.
struct RouteCase {
    const char* name;
    std::optional<QString> summary;
    // True expects the cloud wording, false the on-device wording. Without a value the summary is
    // not used, even if it has text.
    std::optional<bool> isCloud;
    QString sentence;
};

class MeetingSetupRoute : public testing::TestWithParam<RouteCase> {};

// Checks the route sentence by itself and again as the start of the overview text, so the two
// cannot drift apart.
TEST_P(MeetingSetupRoute, NamesTheRouteOnlyWhenItsKindIsKnown)
{
    const auto& c = GetParam();
    const Context context = contextWith([&](Context& x) {
        x.meetingTranscriptionRouteSummary = c.summary;
        x.isMeetingTranscriptionCloud = c.isCloud;
    });
    EXPECT_EQ(Presentation::meetingRouteCopy(context), c.sentence);
    // The overview is the route sentence plus a fixed tail. The tail's leading space is the
    // separator, and it is the same whether the route is named or the fallback is used.
    EXPECT_EQ(Presentation::overviewCopy(context),
              c.sentence + QStringLiteral(" Meeting detection can watch supported apps and prompt or start capture "
                                          "based on your settings."));
}

// The cloud summary carries blanks and a line break around it, and the sentence must hold the
// trimmed "Deepgram Nova-3". A summary of three spaces counts as none, so it falls back although
// the kind is known. The two cases after it drop one input each: with either the kind or the
// summary absent, the fallback is the answer.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeetingSetupRoute,
    testing::Values(
        RouteCase{"Cloud", QStringLiteral("  Deepgram Nova-3 \n"), true,
                  QStringLiteral("Meeting transcription uses Deepgram Nova-3; meeting audio may be sent to the "
                                 "selected cloud provider for transcription.")},
        RouteCase{"OnDevice", QStringLiteral("Whisper Base"), false,
                  QStringLiteral("Meeting transcription uses Whisper Base; transcription runs locally when that "
                                 "on-device model is available.")},
        RouteCase{"OnlySpaces", QStringLiteral("   "), true, followsModelSentence},
        RouteCase{"NoRouteKind", QStringLiteral("Whisper Base"), std::nullopt, followsModelSentence},
        RouteCase{"NoSummary", std::nullopt, false, followsModelSentence}),
    [](const auto& info) { return std::string(info.param.name); });

// One row of the status table: a step, the state it is looked at under, and what the presentation
// must say about it.
struct StatusCase {
    const char* name;
    Step step;
    // Applied to a default context, so fields not set here keep their default values in the case.
    std::function<void(Context&)> state;
    // The rows fill this in order with a short label, an explanation, a severity, an optional
    // button text and an optional action. Button text and action are separate: the start and stop
    // buttons of the test step have a text but no action.
    MeetingSetupStepStatus status;
    // No value means the step is not disabled. This does not follow from the severity: a denied
    // system audio permission is blocked on its own step yet gives no reason there, while the same
    // permission gives the test step one.
    std::optional<QString> disabledReason;
};

class MeetingSetupStepStatusTable : public testing::TestWithParam<StatusCase> {};

// Status and disabled reason come from two separate calls on the same context, so each row also
// checks that the two agree about the state. The status is compared as a whole, which makes a
// changed text, severity, button or action fail alike.
TEST_P(MeetingSetupStepStatusTable, GivesTheStepsStatusAndDisabledReason)
{
    const auto& c = GetParam();
    const Context context = contextWith(c.state);
    EXPECT_EQ(Presentation::status(c.step, context), c.status);
    EXPECT_EQ(Presentation::disabledReason(c.step, context), c.disabledReason);
}

// Expected on both the permission step and the blocked test step, which offer the same way out.
const QString openSystemAudio = QStringLiteral("Open Sound Settings");
// Expected when the test is ready and also while another recording stands in its way; in the
// second case the disabled reason is what tells them apart for the caller, together with the
// severity.
const QString startTest = QStringLiteral("Start System Audio Test Recording");
// A callable that changes nothing, for the row that looks at the untouched default context. An
// empty function in its place would throw when the context is built.
const auto nothing = [](Context&) {};

// The rows go step by step in the setup's order. Where several conditions could apply at once, a
// row sets the competing fields together to fix which one wins, so the field values in those rows
// matter as much as the texts. The overview row uses the default context, which has no route and
// therefore expects the fallback sentence.
INSTANTIATE_TEST_SUITE_P(
    Steps, MeetingSetupStepStatusTable,
    testing::Values(
        StatusCase{"Overview", Step::overview, nothing,
                   {QStringLiteral("Ready to set up"),
                    followsModelSentence + QStringLiteral(" Meeting detection can watch supported apps and prompt or "
                                                          "start capture based on your settings."),
                    Severity::neutral, std::nullopt, std::nullopt},
                   std::nullopt},
        StatusCase{"SystemAudioNotDetermined", Step::systemAudioPermission,
                   [](Context& x) { x.screenRecordingPermissionStatus = Permission::notDetermined; },
                   {QStringLiteral("Not enabled"),
                    QStringLiteral("Meetings are recorded from the sound server's outputs. Start PulseAudio or "
                                   "PipeWire with an output device."),
                    Severity::attention, openSystemAudio, Action::openSystemAudioSettings},
                   std::nullopt},
        StatusCase{"SystemAudioAllowed", Step::systemAudioPermission,
                   [](Context& x) { x.screenRecordingPermissionStatus = Permission::authorized; },
                   {QStringLiteral("Allowed"), QStringLiteral("System audio recording is available."),
                    Severity::complete, std::nullopt, std::nullopt},
                   std::nullopt},
        StatusCase{"SystemAudioBlocked", Step::systemAudioPermission,
                   [](Context& x) { x.screenRecordingPermissionStatus = Permission::denied; },
                   {QStringLiteral("Blocked"),
                    QStringLiteral("rezuror cannot reach an output of the sound server. Check that PulseAudio or "
                                   "PipeWire runs with an output device."),
                    Severity::blocked, openSystemAudio, Action::openSystemAudioSettings},
                   std::nullopt},
        StatusCase{"NotificationsUnavailable", Step::notificationPermission,
                   [](Context& x) { x.meetingNotificationPermissionStatus = Notification::unavailable; },
                   {QStringLiteral("Unavailable"),
                    QStringLiteral("Notification permission can be requested only while the desktop runs a "
                                   "notification service."),
                    Severity::attention, QStringLiteral("Request Notification Permission"),
                    Action::requestNotificationPermission},
                   std::nullopt},
        StatusCase{"NotificationsNotRequested", Step::notificationPermission,
                   [](Context& x) { x.meetingNotificationPermissionStatus = Notification::notDetermined; },
                   {QStringLiteral("Not requested"), QStringLiteral("Permission has not been requested yet."),
                    Severity::attention, QStringLiteral("Request Notification Permission"),
                    Action::requestNotificationPermission},
                   std::nullopt},
        StatusCase{"NotificationsDenied", Step::notificationPermission,
                   [](Context& x) { x.meetingNotificationPermissionStatus = Notification::denied; },
                   {QStringLiteral("Denied"),
                    QStringLiteral("Enable notifications for rezuror in your desktop's settings \u2192 Notifications "
                                   "to get meeting prompts."),
                    Severity::blocked, QStringLiteral("Open Notifications Settings"), Action::openNotificationSettings},
                   std::nullopt},
        StatusCase{"NotificationsAllowed", Step::notificationPermission,
                   [](Context& x) { x.meetingNotificationPermissionStatus = Notification::authorized; },
                   {QStringLiteral("Allowed"), QStringLiteral("Notifications are enabled."), Severity::complete,
                    std::nullopt, std::nullopt},
                   std::nullopt},
        StatusCase{"NotificationAlertsOff", Step::notificationPermission,
                   [](Context& x) { x.meetingNotificationPermissionStatus = Notification::authorizedAlertsDisabled; },
                   {QStringLiteral("Alerts off"),
                    QStringLiteral("Notifications are enabled, but alerts are disabled. Turn on banners/alerts in "
                                   "your desktop's settings \u2192 Notifications."),
                    Severity::attention, QStringLiteral("Open Notifications Settings"), Action::openNotificationSettings},
                   std::nullopt},
        StatusCase{"DetectionOffWhateverTheCount", Step::monitoredApps,
                   [](Context& x) {
                       // The detection flag outranks the app count: with four apps chosen the step
                       // still reads "Detection off" and is disabled, not "4 apps monitored".
                       x.meetingDetectionEnabled = false;
                       x.monitoredAppCount = 4;
                   },
                   {QStringLiteral("Detection off"),
                    QStringLiteral("Turn on Meeting Detection before choosing automatic behavior and monitored apps."),
                    Severity::attention, std::nullopt, std::nullopt},
                   QStringLiteral("Enable Meeting Detection before choosing monitored apps and automatic behavior.")},
        StatusCase{"NoAppsSelected", Step::monitoredApps, [](Context& x) { x.meetingDetectionEnabled = true; },
                   {QStringLiteral("No apps selected"),
                    QStringLiteral("Select at least one meeting app so rezuror knows what to watch."),
                    Severity::attention, std::nullopt, std::nullopt},
                   std::nullopt},
        StatusCase{"OneAppKeepsThePlural", Step::monitoredApps,
                   [](Context& x) {
                       // Detection must be on for the count to matter. The row before this one
                       // sets the flag alone and so leans on a default count of zero, which gives
                       // "No apps selected" but no disabled reason.
                       x.meetingDetectionEnabled = true;
                       // The label is the number followed by fixed words, so one app reads "1 apps
                       // monitored". A singular form would have to change this expectation too.
                       x.monitoredAppCount = 1;
                   },
                   {QStringLiteral("1 apps monitored"),
                    QStringLiteral("rezuror can watch selected meeting apps and apply your meeting behavior."),
                    Severity::complete, std::nullopt, std::nullopt},
                   std::nullopt},
        StatusCase{"ScopeAutomatic", Step::captureScope,
                   [](Context& x) { x.captureScope = MeetingCaptureScope::automatic; },
                   {QStringLiteral("Automatic"),
                    QStringLiteral("rezuror chooses the most relevant system audio source for the meeting."),
                    Severity::complete, std::nullopt, std::nullopt},
                   std::nullopt},
        StatusCase{"ScopeDetectedAppOnly", Step::captureScope,
                   [](Context& x) { x.captureScope = MeetingCaptureScope::detectedAppOnly; },
                   {QStringLiteral("Detected app only"),
                    QStringLiteral("Only audio from the detected meeting app is captured when an app can be "
                                   "identified."),
                    Severity::complete, std::nullopt, std::nullopt},
                   std::nullopt},
        StatusCase{"ScopeAllApps", Step::captureScope, [](Context& x) { x.captureScope = MeetingCaptureScope::allApps; },
                   {QStringLiteral("All apps"), QStringLiteral("System audio from all apps is eligible for meeting capture."),
                    Severity::complete, std::nullopt, std::nullopt},
                   std::nullopt},
        StatusCase{"MicrophoneIncluded", Step::microphoneInclusion, [](Context& x) { x.includesMicrophone = true; },
                   {QStringLiteral("Microphone included"),
                    QStringLiteral("Your microphone is included so your side of the conversation is captured."),
                    Severity::complete, std::nullopt, std::nullopt},
                   std::nullopt},
        StatusCase{"SystemAudioOnly", Step::microphoneInclusion, [](Context& x) { x.includesMicrophone = false; },
                   {QStringLiteral("System audio only"),
                    QStringLiteral("Only system audio is captured; your microphone is left out of meeting recordings."),
                    Severity::attention, std::nullopt, std::nullopt},
                   std::nullopt},
        StatusCase{"TestNeedsPermission", Step::systemAudioTest,
                   [](Context& x) { x.screenRecordingPermissionStatus = Permission::notDetermined; },
                   {QStringLiteral("Permission needed"),
                    QStringLiteral("System audio must be available before running the test."),
                    Severity::blocked, QStringLiteral("Go to System Audio"),
                    Action::goToSystemAudioPermission},
                   QStringLiteral("System audio must be available before running the system audio test.")},
        StatusCase{"TestBlocked", Step::systemAudioTest,
                   [](Context& x) { x.screenRecordingPermissionStatus = Permission::denied; },
                   {QStringLiteral("Blocked"), QStringLiteral("rezuror cannot reach an output of the sound server."),
                    Severity::blocked, openSystemAudio, Action::openSystemAudioSettings},
                   QStringLiteral("rezuror cannot reach an output of the sound server. Check that PulseAudio or "
                                  "PipeWire runs with an output device before running the test.")},
        StatusCase{"TestRunningBesideAnotherRecording", Step::systemAudioTest,
                   [](Context& x) {
                       // The permission has to be granted for the recording flags to be seen here:
                       // the two rows before this one show that an undetermined or denied
                       // permission gives its own status on this step.
                       x.screenRecordingPermissionStatus = Permission::authorized;
                       // The test's own flag outranks the general one set below it. Checked the
                       // other way round, a running test would be reported as another recording
                       // and its stop button would be lost.
                       x.isSystemAudioTestRecordingActive = true;
                       x.isAnyRecordingActive = true;
                   },
                   {QStringLiteral("Test recording"),
                    QStringLiteral("Stop the test when you have confirmed system audio is being captured."),
                    Severity::active, QStringLiteral("Stop System Audio Test Recording"), std::nullopt},
                   std::nullopt},
        StatusCase{"AnotherRecordingActive", Step::systemAudioTest,
                   [](Context& x) {
                       // Same permission and same general recording flag as the row before; the
                       // test's own flag is left at its default, and that alone turns the status
                       // from active to blocked.
                       x.screenRecordingPermissionStatus = Permission::authorized;
                       x.isAnyRecordingActive = true;
                   },
                   {QStringLiteral("Another recording active"),
                    QStringLiteral("Stop the active recording before starting the system audio test."),
                    Severity::blocked, startTest, std::nullopt},
                   QStringLiteral("Another recording is active; stop it before running the system audio test.")},
        StatusCase{"ReadyToTest", Step::systemAudioTest,
                   [](Context& x) { x.screenRecordingPermissionStatus = Permission::authorized; },
                   {QStringLiteral("Ready to test"),
                    QStringLiteral("Start a short system audio test recording to confirm capture works before your "
                                   "next meeting."),
                    Severity::neutral, startTest, std::nullopt},
                   std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Pins the whole summary as one string, so the order of the sentences and the single space between
// them are checked along with their words.
TEST(MeetingSetupCompletionSummary, JoinsTheEightSentencesInOrder)
{
    // Every field the sentences draw on is set explicitly, so this expectation does not hang on
    // the context's defaults.
    Context context;
    context.meetingTranscriptionRouteSummary = QStringLiteral("OpenAI GPT-4o Transcribe");
    context.isMeetingTranscriptionCloud = true;
    context.screenRecordingPermissionStatus = Permission::authorized;
    // The summary words this state as "Allowed (alerts off)", while the notification step labels
    // it "Alerts off". The two texts are separate and have to be changed separately.
    context.meetingNotificationPermissionStatus = Notification::authorizedAlertsDisabled;
    context.meetingDetectionEnabled = true;
    // Selected count first, available count second: 3 and 9 become "3 of 9 meeting apps".
    // Different numbers make a swap show up.
    context.monitoredAppCount = 3;
    context.availableMeetingAppCount = 9;
    context.captureScope = MeetingCaptureScope::allApps;
    // The summary repeats the explanation that the microphone step shows for the same choice, not
    // its short label "System audio only".
    context.includesMicrophone = false;
    // With no test running the seventh sentence invites the user to run it; the next test covers
    // the other wording.
    context.isSystemAudioTestRecordingActive = false;
    EXPECT_EQ(Presentation::completionSummary(context),
              QStringLiteral("Meeting transcription uses OpenAI GPT-4o Transcribe; meeting audio may be sent to the "
                             "selected cloud provider for transcription. "
                             "System audio permission: Allowed. "
                             "Notifications: Allowed (alerts off). "
                             "3 of 9 meeting apps selected for monitoring. "
                             "Capture scope: All apps. "
                             "Only system audio is captured; your microphone is left out of meeting recordings. "
                             "Run the system audio test any time system audio is available. "
                             "This setup is not hidden or marked complete permanently; revisit it from Settings "
                             "\u2192 Meeting whenever your workflow changes."));
}

// Takes the other branch of the sentences that have one: no route, no available app, microphone
// included and a test in progress.
TEST(MeetingSetupCompletionSummary, SaysWhenNoAppIsAvailableAndWhenTheTestRuns)
{
    // The two route fields are left unset, so the summary must open with the fallback sentence.
    Context context;
    context.screenRecordingPermissionStatus = Permission::denied;
    context.meetingNotificationPermissionStatus = Notification::unavailable;
    // Two selected apps against none available: the zero decides, so the summary says that no
    // known app can be configured instead of "2 of 0".
    context.monitoredAppCount = 2;
    context.availableMeetingAppCount = 0;
    context.captureScope = MeetingCaptureScope::detectedAppOnly;
    context.includesMicrophone = true;
    // The summary words the test sentence by this flag even though the permission above is denied.
    // The test step differs, since a denied permission gives "Blocked" there when this flag is
    // left alone.
    context.isSystemAudioTestRecordingActive = true;
    EXPECT_EQ(Presentation::completionSummary(context),
              followsModelSentence +
                  QStringLiteral(" System audio permission: Blocked. "
                                 "Notifications: Unavailable. "
                                 "No known meeting apps are available to configure. "
                                 "Capture scope: Detected app only. "
                                 "Your microphone is included so your side of the conversation is captured. "
                                 "The system audio test is currently running. "
                                 "This setup is not hidden or marked complete permanently; revisit it from Settings "
                                 "\u2192 Meeting whenever your workflow changes."));
}

// The steps left out of the loop are the monitored apps and the system audio test, the two for
// which the table above expects a disabled reason.
TEST(MeetingSetupPresentation, OtherStepsAreNeverDisabled)
{
    // Puts several obstacles into one context: a denied system audio permission and a foreign
    // recording each matter to the test step, and none of them may disable the steps below.
    const Context blocked = contextWith([](Context& x) {
        x.screenRecordingPermissionStatus = Permission::denied;
        x.meetingNotificationPermissionStatus = Notification::denied;
        x.isAnyRecordingActive = true;
    });
    // The raw value is added to the failure message because the loop runs one assertion for
    // several steps, and the message would otherwise not tell which step failed.
    for (Step step : {Step::overview, Step::systemAudioPermission, Step::notificationPermission, Step::captureScope,
                      Step::microphoneInclusion})
        EXPECT_FALSE(Presentation::disabledReason(step, blocked)) << toRawValue(step);
}

} // namespace
} // namespace rezuror
