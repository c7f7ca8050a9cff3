// Meeting detection through the controller: the detector's reports of applications the test
// launches and ends, the wait until a detected application plays sound, the prompt or the
// automatic start that follows, the answers to the prompts, and the detection preferences.
#include "ControllerHarness.h"

#include "app/X11GlobalHotkeyRegistrar.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "sessions/SQLiteSessionRecordingSummaryStore.h"
#include "support/EventLoopWait.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using platform::RunningApplication;
using test::ControllerStores;

RunningApplication linuxApplication(const QString& applicationId, qint64 pid)
{
    return platform::InMemoryWorkspaceApplicationEvents::application(applicationId, pid);
}

// The process ids differ, so one Zoom process can end while the other keeps running.
const RunningApplication zoomClient = linuxApplication(QStringLiteral("zoom"), 101);
// A second Zoom process, of its Flatpak: the same application to detection.
const RunningApplication zoomHost = linuxApplication(QStringLiteral("us.zoom.Zoom"), 102);
const RunningApplication teams = linuxApplication(QStringLiteral("teams-for-linux"), 105);
// Known to detection but left out of the monitored list in makeController, which makes it the
// unwatched case.
const RunningApplication slack = linuxApplication(QStringLiteral("slack"), 103);

// The controller is declared last and so destroyed first, while the stores, the registrar and the
// session store it was given still exist.
class MeetingDetectionControlTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(stores->modelStore
                        .markModelDownloaded(stores->catalog.availableModels().front().id, std::nullopt)
                        .has_value());
    }
    // `unitTestRun` false: the controller waits for audio as in the program.
    void makeController(MeetingDetectionBehavior behavior, bool unitTestRun = true)
    {
        stores->recordingModeStore.saveRecordingMode(DictationRecordingMode::pushToHold);
        stores->meetingDetectionSettingsStore.saveMeetingDetectionSettings(
            {true, behavior, {QStringLiteral("zoom"), QStringLiteral("teams-for-linux")}});
        auto d = stores->dependencies(registrar);
        // Replaces the harness's store with a real one in the temporary directory, so a test can
        // check what was actually saved.
        d.sessionRecordingStore = &sessionStore;
        d.isRunningUnitTests = unitTestRun;
        controller = std::make_unique<DictationMenuController>(d);
        stores->controller = controller.get();
    }
    // Returns after the detector's report has had time to be handled, so callers can check its
    // effect at once.
    void launch(const RunningApplication& application)
    {
        stores->meetingApplications.launch(application);
        settle();
    }
    void terminate(const RunningApplication& application)
    {
        stores->meetingApplications.terminate(application);
        settle();
    }
    // Lets queued reports and a few rounds of the audio wait through.
    static void settle(std::chrono::milliseconds duration = 60ms)
    {
        // The condition is never met, so this runs for the full duration. It serves the checks
        // that something does not happen, which waiting for a condition could not show.
        test::waitUntil([] { return false; }, duration);
    }
    bool recording() const { return controller->menuState().recordingState == DictationRecordingState::recording; }
    const QStringList& prompts() const { return stores->meetingPrompts.prompts; }
    // Builds the value a prompt hands back with its answer. It does not depend on the controller's
    // last detected application, which is cleared once no Zoom process is left.
    static DetectedMeetingApp zoom()
    {
        return {QStringLiteral("zoom"), QStringLiteral("Zoom"), {}};
    }

    QTemporaryDir home;
    std::unique_ptr<ControllerStores> stores = std::make_unique<ControllerStores>(home.path());
    platform::InMemoryGlobalHotKeys hotKeys;
    X11GlobalHotkeyRegistrar registrar{hotKeys};
    SQLiteSessionRecordingSummaryStore sessionStore{home.filePath(QStringLiteral("support"))};
    std::unique_ptr<DictationMenuController> controller;
};

TEST_F(MeetingDetectionControlTest, AUnitTestRunPromptsAtOnceAndRecordStartsTheDetectedAppsSession)
{
    makeController(MeetingDetectionBehavior::askEveryTime);
    EXPECT_TRUE(stores->meetingDetector.isMonitoring()) << "detection on at start-up starts the detector";
    launch(zoomClient);
    // Each recorded prompt reads as its kind, a colon and the application: start, stop, started or
    // running.
    ASSERT_EQ(prompts(), QStringList{QStringLiteral("start:zoom")});
    ASSERT_TRUE(controller->lastDetectedMeetingApp());
    EXPECT_EQ(controller->lastDetectedMeetingApp()->displayName, QStringLiteral("Zoom"));

    // Calling the callback directly plays the part of the user pressing Record. The recording
    // starts some time later, hence the wait on the next line.
    stores->meetingPrompts.onRecordRequested(*controller->lastDetectedMeetingApp());
    ASSERT_TRUE(test::waitUntil([&] { return recording(); }));
    EXPECT_TRUE(controller->isSessionRecordingActive());
    EXPECT_EQ(stores->sessionRecorder.applicationIdentifiers, (std::vector<std::optional<QString>>{std::nullopt}))
        << "Zoom plays from more than one process: all system audio is recorded";
    EXPECT_EQ(prompts().size(), 1) << "an answered prompt starts without the recording-started notification";
    EXPECT_EQ(controller->liveMeetingSessionMetadata().captureTarget, MeetingCaptureTarget::detectedApp("Zoom"))
        << "the meeting window names the application detection found";
}

TEST_F(MeetingDetectionControlTest, QuittingWhileRecordingOffersToStopAndDiscardDropsTheSession)
{
    makeController(MeetingDetectionBehavior::askEveryTime);
    launch(zoomClient);
    stores->meetingPrompts.onRecordRequested(zoom());
    ASSERT_TRUE(test::waitUntil([&] { return recording(); }));
    stores->sessionRecorder.endTranscript = std::nullopt;

    terminate(zoomClient);
    ASSERT_EQ(prompts().back(), QStringLiteral("stop:zoom"));
    EXPECT_FALSE(controller->lastDetectedMeetingApp()) << "no Zoom process runs any more";
    // Keep Recording does not use up the offer: the discard that follows still ends the same
    // session.
    stores->meetingPrompts.onKeepRecordingRequested(zoom());
    settle();
    EXPECT_TRUE(recording()) << "Keep Recording changes nothing";
    stores->meetingPrompts.onDiscardRequested(zoom());
    ASSERT_TRUE(test::waitUntil([&] { return !recording(); }));
    // Discarding still ends the recorder once; the session is dropped by not being stored, which
    // the empty store shows.
    EXPECT_EQ(stores->sessionRecorder.endCount, 1);
    EXPECT_TRUE(sessionStore.loadSessionRecordings().empty());
    // With nothing recording, the stop answers do nothing.
    stores->meetingPrompts.onDiscardRequested(zoom());
    // Answers may come from a prompt that is out of date. The end count staying at 1 shows that
    // they do not end the recorder again.
    stores->meetingPrompts.onSummarizeRequested(zoom());
    settle();
    EXPECT_EQ(stores->sessionRecorder.endCount, 1);
}

TEST_F(MeetingDetectionControlTest, AlwaysRecordStartsAndTellsTheUser)
{
    makeController(MeetingDetectionBehavior::alwaysRecord);
    launch(zoomClient);
    ASSERT_TRUE(test::waitUntil([&] { return recording(); }));
    // Recording and its notification are awaited separately, since the first may be visible before
    // the second is posted.
    ASSERT_TRUE(test::waitUntil([&] { return !prompts().isEmpty(); }));
    EXPECT_EQ(prompts(), QStringList{QStringLiteral("started:zoom")});
}

TEST_F(MeetingDetectionControlTest, NotifyOnlyTellsOfTheLaunchAndNeverRecords)
{
    // Built as in the program, where a wait for sound is possible. In a unit test run the missing
    // wait checked below would prove nothing.
    makeController(MeetingDetectionBehavior::notifyOnly, false);
    launch(zoomClient);
    EXPECT_EQ(prompts(), QStringList{QStringLiteral("running:zoom")});
    EXPECT_FALSE(controller->isMeetingAudioActivityMonitoring(QStringLiteral("zoom")));
    EXPECT_FALSE(recording());
}

TEST_F(MeetingDetectionControlTest, AnUnwatchedApplicationIsRememberedButNotHandled)
{
    makeController(MeetingDetectionBehavior::askEveryTime);
    launch(slack);
    // Detection and handling are separate: the last detected application is kept even when the
    // monitored list rules out a prompt.
    ASSERT_TRUE(controller->lastDetectedMeetingApp());
    EXPECT_EQ(controller->lastDetectedMeetingApp()->applicationIdentifier, QStringLiteral("slack"));
    EXPECT_TRUE(prompts().isEmpty());
}

TEST_F(MeetingDetectionControlTest, TheWaitPromptsOnceTheApplicationPlaysSoundAndNotBefore)
{
    makeController(MeetingDetectionBehavior::askEveryTime, false);
    launch(zoomClient);
    EXPECT_TRUE(controller->isMeetingAudioActivityMonitoring(QStringLiteral("zoom")));
    // Three queries show that the wait has asked repeatedly and been told of silence, so the
    // missing prompt is not just a matter of timing.
    ASSERT_TRUE(test::waitUntil([&] { return stores->meetingAudioQueries >= 3; }));
    EXPECT_TRUE(prompts().isEmpty()) << "a silent application is only running";
    stores->meetingAppPlaysSound = true;
    ASSERT_TRUE(test::waitUntil([&] { return !prompts().isEmpty(); }));
    // Leaves time for a second prompt, which would appear if the wait went on after the first.
    settle(200ms);
    EXPECT_EQ(prompts(), QStringList{QStringLiteral("start:zoom")}) << "one prompt per report";
    EXPECT_FALSE(controller->isMeetingAudioActivityMonitoring(QStringLiteral("zoom")));
}

TEST_F(MeetingDetectionControlTest, AMeetingApplicationInUseDuringADictationPostsNothing)
{
    makeController(MeetingDetectionBehavior::askEveryTime);
    // The dictation has to be running before the launch, since the report is judged by what is
    // being captured when it arrives.
    test::startDictationFromMenu(*controller);
    launch(zoomClient);
    EXPECT_TRUE(prompts().isEmpty());
    EXPECT_EQ(controller->activeCaptureKind(), ActiveCaptureKind::dictation);
}

TEST_F(MeetingDetectionControlTest, UnwatchingOrSwitchingOffEndsTheWait)
{
    makeController(MeetingDetectionBehavior::askEveryTime, false);
    launch(zoomClient);
    ASSERT_TRUE(controller->isMeetingAudioActivityMonitoring(QStringLiteral("zoom")));
    controller->setMeetingDetectionAppMonitoring(false, QStringLiteral("zoom"));
    // Unwatching may take a moment to end the wait, unlike switching detection off, which is
    // checked below without waiting.
    ASSERT_TRUE(test::waitUntil(
        [&] { return !controller->isMeetingAudioActivityMonitoring(QStringLiteral("zoom")); }));
    // Sound is turned on after the wait has ended: one that lived on in secret would hear it and
    // prompt.
    stores->meetingAppPlaysSound = true;
    settle(200ms);
    EXPECT_TRUE(prompts().isEmpty());

    // Silent again before Teams starts; otherwise its wait would end by hearing sound, and
    // switching detection off would have nothing to end.
    stores->meetingAppPlaysSound = false;
    launch(teams); // still watched
    ASSERT_TRUE(controller->isMeetingAudioActivityMonitoring(QStringLiteral("teams-for-linux")));
    controller->setMeetingDetectionEnabled(false);
    EXPECT_FALSE(controller->isMeetingAudioActivityMonitoring(QStringLiteral("teams-for-linux")))
        << "switching detection off ends every wait at once";
    EXPECT_FALSE(stores->meetingDetector.isMonitoring());
}

TEST_F(MeetingDetectionControlTest, ZoomsTwoProcessesShareOneWaitAndTheHostQuittingKeepsIt)
{
    makeController(MeetingDetectionBehavior::askEveryTime, false);
    launch(zoomClient);
    // Taken before the second launch, so the check further down needs at least three more queries:
    // from 4, for instance, it waits for 7.
    const int queriesBefore = stores->meetingAudioQueries;
    launch(zoomHost); // the application already waited for
    ASSERT_TRUE(controller->isMeetingAudioActivityMonitoring(QStringLiteral("zoom")));
    terminate(zoomHost);
    ASSERT_TRUE(controller->lastDetectedMeetingApp()) << "the client still runs";
    EXPECT_TRUE(controller->isMeetingAudioActivityMonitoring(QStringLiteral("zoom")));
    // The replaced wait neither acts nor ends the one that replaced it: the sound is heard once.
    ASSERT_TRUE(test::waitUntil([&] { return stores->meetingAudioQueries > queriesBefore + 2; }));
    stores->meetingAppPlaysSound = true;
    ASSERT_TRUE(test::waitUntil([&] { return !prompts().isEmpty(); }));
    // A leftover first wait would hear the same sound and add its own prompt within this time.
    settle(200ms);
    EXPECT_EQ(prompts().size(), 1);
}

TEST_F(MeetingDetectionControlTest, TheHostQuittingWhileAnySessionRecordsOffersToStop)
{
    makeController(MeetingDetectionBehavior::notifyOnly);
    launch(zoomClient);
    launch(zoomHost);
    // Notify-only never records by itself, so the session is started by hand. The stop is offered
    // even though detection did not start the session and the Zoom client is still running.
    controller->startMeetingRecording();
    ASSERT_TRUE(recording());
    terminate(zoomHost);
    EXPECT_EQ(prompts().back(), QStringLiteral("stop:zoom"));
    EXPECT_TRUE(recording());
}

TEST_F(MeetingDetectionControlTest, TheManualStartRecordsTheMeetingApplicationStillRunning)
{
    makeController(MeetingDetectionBehavior::notifyOnly);
    launch(linuxApplication(QStringLiteral("teams-for-linux"), 104));
    // With this scope the recorder is given the identifier of the detected application. Teams is
    // passed by name, whereas Zoom led to all system audio in the first test.
    controller->setMeetingCaptureScope(MeetingCaptureScope::detectedAppOnly);
    controller->startMeetingRecording();
    ASSERT_TRUE(recording());
    EXPECT_EQ(stores->sessionRecorder.applicationIdentifiers.back(),
              QStringLiteral("teams-for-linux"));
}

TEST_F(MeetingDetectionControlTest, TheSettersPersistAndAskForNotificationsWhenDetectionIsOn)
{
    makeController(MeetingDetectionBehavior::askEveryTime);
    controller->setMeetingDetectionEnabled(false);
    // Counted after switching off, because building the controller with detection on may already
    // have asked.
    const int requests = stores->meetingPrompts.requestCount;
    controller->setMeetingDetectionBehavior(MeetingDetectionBehavior::notifyOnly);
    EXPECT_EQ(stores->meetingPrompts.requestCount, requests) << "no request while detection is off";
    // The behavior is stored even while detection is off; only the request for notifications is
    // held back.
    EXPECT_EQ(stores->meetingDetectionSettingsStore.loadMeetingDetectionSettings().behavior,
              MeetingDetectionBehavior::notifyOnly);
    controller->setMeetingDetectionEnabled(true);
    EXPECT_EQ(stores->meetingPrompts.requestCount, requests + 1);
    EXPECT_TRUE(stores->meetingDetector.isMonitoring());
    EXPECT_TRUE(stores->meetingDetectionSettingsStore.loadMeetingDetectionSettings().isEnabled);

    controller->setMeetingDetectionAppMonitoring(true, QStringLiteral("discord"));
    EXPECT_TRUE(stores->meetingDetectionSettingsStore.loadMeetingDetectionSettings()
                    .monitoredAppIdentifiers.contains(QStringLiteral("discord")));
    // Outside the known table, or no change: nothing is published or stored.
    int changes = 0;
    // Connected after the successful changes above, so the counter covers just the three calls
    // that follow.
    QObject::connect(controller.get(), &DictationMenuController::meetingDetectionChanged, [&] { ++changes; });
    controller->setMeetingDetectionAppMonitoring(true, QStringLiteral("org.example.Unknown"));
    // Already monitored since the call above, so this is the case without a change.
    controller->setMeetingDetectionAppMonitoring(true, QStringLiteral("discord"));
    controller->setMeetingDetectionAppMonitoring(true, QStringLiteral("com.apple.FaceTime"));
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(controller->monitoredMeetingAppIdentifiers().contains(QStringLiteral("org.example.Unknown")));
}

} // namespace
} // namespace rezuror
