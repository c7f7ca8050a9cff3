// The hooks that keep the views in step with the controller: the recording window through a
// dictation, the debounced microphone refresh after hardware changes, and the activation
// observer, against the controller's real stores.
#include "ControllerHarness.h"

#include "app/X11GlobalHotkeyRegistrar.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "support/EventLoopWait.h"

#include <QFile>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::ControllerStores;

// The hot keys live in memory here, so these tests take no grabs from a display. Each test makes
// its controller itself, which lets it arrange the stores before construction.
class DictationLifecycleHooksTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(
            stores->modelStore
                .markModelDownloaded(stores->catalog.availableModels().front().id, std::nullopt)
                .has_value());
        stores->recordingModeStore.saveRecordingMode(DictationRecordingMode::toggle);
    }
    void makeController(bool isRunningUnitTests = true)
    {
        auto dependencies = stores->dependencies(registrar);
        // Short enough for quick tests, yet long compared with a loop that schedules several
        // refreshes in a row.
        dependencies.microphoneHardwareRefreshDebounce = 50ms;
        // Decides whether the controller listens for the application becoming active; only the
        // activation test passes false.
        dependencies.isRunningUnitTests = isRunningUnitTests;
        controller = std::make_unique<DictationMenuController>(dependencies);
        stores->controller = controller.get();
    }
    void startRecording()
    {
        controller->toggleDictationFromMenu();
        // The condition is checked with the event loop running, so a start that finishes in a
        // later turn is covered as well.
        ASSERT_TRUE(test::waitUntil([&] {
            return controller->menuState().recordingState == DictationRecordingState::recording;
        }));
    }
    // Needs a running recording. It goes through the order of a real dictation: a level is heard,
    // time is counted, the recording is stored, and only then comes the stop.
    void stopWithSpeech()
    {
        // The callback is there only once something has installed it, and calling an empty
        // std::function would throw.
        ASSERT_TRUE(stores->startRecorder.onSample);
        stores->startRecorder.onSample({0.4, 0.6});
        ASSERT_TRUE(
            test::waitUntil([&] { return controller->liveFeedback().elapsedSeconds > 0; }, 2s));
        const QString recording = QDir(home.path()).filePath(QStringLiteral("rec.wav"));
        QFile file(recording);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("RIFF") == 4);
        // Stored before the stop, so that the path is already there while the stop runs.
        stores->startLatestAudio.storeLatestRecordingURL(recording);
        // The first argument is true where the words are to be transcribed; tests that just want
        // to end a recording pass false.
        ASSERT_TRUE(controller->stopDictation(true, false, false));
    }
    // Counts the logged microphone signals whose reason is a hardware change and skips those with
    // another reason. The count covers the controller's whole log, so tests compare it with an
    // earlier value.
    int hardwareRefreshes() const
    {
        int count = 0;
        for (const auto& event : controller->observabilitySignalEvents())
            if (event.kind == ObservabilitySignalKind::microphone &&
                event.microphoneReason == QStringLiteral("hardware-change"))
                ++count;
        return count;
    }
    // Each entry reads as style, phase and capture kind, with the shown text in parentheses and a
    // dash for none, as in present:mini:recording:dictation(-). The reference is to the live list,
    // so a waiting condition sees new calls.
    const QStringList& window() const { return stores->recordingWindow.calls; }

    // The order matters: the stores are built on a folder inside home, the registrar on the
    // in-memory hot keys, and the controller, declared last, is destroyed before all of them.
    test::TemporaryHome home;
    std::unique_ptr<ControllerStores> stores =
        std::make_unique<ControllerStores>(home.configHome());
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    std::unique_ptr<DictationMenuController> controller;
};

TEST_F(DictationLifecycleHooksTest, ClassicWindowShowsRecordingThenTranscribingThenHides)
{
    makeController();
    // The first refresh is posted at construction: nothing records, so the window is hidden.
    ASSERT_TRUE(test::waitUntil([&] { return !window().isEmpty(); }, 2s));
    EXPECT_EQ(window().last(), QStringLiteral("hide"));

    startRecording();
    // Refreshing by hand makes the last entry current without waiting for a posted refresh.
    controller->refreshRecordingWindow();
    EXPECT_EQ(window().last(), QStringLiteral("present:classic:recording:dictation(-)"));
    stopWithSpeech();
    // No refresh is asked for here, so the stop itself has to move the window on to the
    // transcribing phase.
    EXPECT_EQ(window().last(), QStringLiteral("present:classic:transcribing:dictation(-)"));

    // Escape dismisses the window; a running transcription goes on without it.
    controller->handleCancelHotkeyKeyDown();
    // A refresh while the transcription still runs would normally present the window; hide as the
    // last call shows that the dismissal is remembered.
    controller->refreshRecordingWindow();
    EXPECT_TRUE(controller->isTranscriptionInProgress());
    EXPECT_EQ(window().last(), QStringLiteral("hide"));
}

TEST_F(DictationLifecycleHooksTest, ANewWindowStyleBringsBackAWindowPutAwayWithEscape)
{
    makeController();
    startRecording();
    stopWithSpeech();
    ASSERT_TRUE(controller->isTranscriptionInProgress());
    // Nothing records any more, so Escape only dismisses the window here, and its registration
    // goes with the window.
    controller->handleCancelHotkeyKeyDown();
    ASSERT_EQ(window().last(), QStringLiteral("hide"));
    EXPECT_FALSE(controller->isCancelHotkeyRegistered());

    // The style change is applied to the screen at once, and the transcription still
    // running shows again in the new window, which takes Escape back.
    controller->setRecordingWindowStyle(RecordingWindowStyle::mini);
    EXPECT_EQ(window().last(), QStringLiteral("present:mini:transcribing:dictation(-)"));
    EXPECT_TRUE(controller->isCancelHotkeyRegistered());
    // The choice is also written to the settings, not just applied to the window on screen.
    EXPECT_EQ(stores->defaults.stringValue(QStringLiteral("dictation.recording.window.style")),
              QStringLiteral("mini"));

    // Choosing no window hides it and gives Escape back to the other applications.
    controller->setRecordingWindowStyle(RecordingWindowStyle::none);
    EXPECT_EQ(window().last(), QStringLiteral("hide"));
    EXPECT_FALSE(controller->isCancelHotkeyRegistered());
}

TEST_F(DictationLifecycleHooksTest, ANewTranslationFontSizeReachesTheWindowAndRefreshesIt)
{
    makeController();
    startRecording();
    // Emptied so that the comparison below sees only what the font change caused.
    stores->recordingWindow.calls.clear();
    controller->setLiveTranslationWindowFontSize(30);
    // The requested 30 arrives as 24.0, so the size is limited on its way to the window.
    EXPECT_EQ(stores->recordingWindow.fontSize, 24.0);
    // Exactly one call: the change leads to a single refresh, and the recording goes on.
    EXPECT_EQ(window(), QStringList{QStringLiteral("present:classic:recording:dictation(-)")});
    controller->stopDictation(false, false, false);
}

TEST_F(DictationLifecycleHooksTest, MiniWindowShowsNoTextAndNoneOrSessionModeShowsNoWindow)
{
    makeController();
    controller->setRecordingWindowStyle(RecordingWindowStyle::mini);
    startRecording();
    controller->refreshRecordingWindow();
    EXPECT_EQ(window().last(), QStringLiteral("present:mini:recording:dictation(-)"));
    controller->stopDictation(false, false, false);

    controller->setRecordingWindowStyle(RecordingWindowStyle::none);
    // The mini window's present entries from the first part would otherwise make the search below
    // fail.
    stores->recordingWindow.calls.clear();
    startRecording();
    controller->refreshRecordingWindow();
    // Searches the whole history and not just its end, so a window that flashed up and was hidden
    // again is caught too.
    EXPECT_FALSE(window().join('\n').contains(QStringLiteral("present")));
    EXPECT_EQ(window().last(), QStringLiteral("hide"));
    controller->stopDictation(false, false, false);

    controller->setRecordingWindowStyle(RecordingWindowStyle::classic);
    controller->setRecordingMode(DictationRecordingMode::session);
    // Cleared after the mode and style changes, which may log calls of their own, so that exactly
    // one hide is left to expect from the refresh.
    stores->recordingWindow.calls.clear();
    controller->refreshRecordingWindow();
    EXPECT_EQ(window(), QStringList{QStringLiteral("hide")});
}

TEST_F(DictationLifecycleHooksTest, WindowStopAndCloseControlsEndTheDictation)
{
    makeController();
    startRecording();
    // Both window controls reach the controller through callbacks; this one must be connected
    // before the test can press it.
    ASSERT_TRUE(stores->recordingWindow.onStopRequested);
    ASSERT_TRUE(stores->startRecorder.onSample);
    stores->startRecorder.onSample({0.4, 0.6});
    ASSERT_TRUE(test::waitUntil([&] { return controller->liveFeedback().elapsedSeconds > 0; }, 2s));
    // The file is never created. The stop still hands over one request, so the job is queued
    // without the recording having to exist.
    stores->startLatestAudio.storeLatestRecordingURL(
        QDir(home.path()).filePath(QStringLiteral("missing.wav")));
    // The stop control transcribes what was said.
    stores->recordingWindow.onStopRequested();
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
    EXPECT_EQ(stores->resultScheduler.requests.size(), 1u);

    // The close control while transcribing only puts the window away.
    stores->recordingWindow.onCloseRequested();
    // The close control sets the same flag as Escape, and so follows the same rule: the
    // transcription goes on unseen.
    EXPECT_TRUE(controller->isRecordingWindowDismissedByEscape());
    EXPECT_TRUE(controller->isTranscriptionInProgress());
    EXPECT_EQ(window().last(), QStringLiteral("hide"));
}

TEST_F(DictationLifecycleHooksTest, BurstOfHardwareChangesGivesOneRefreshAfterTheLast)
{
    makeController();
    // Taken as a base because the log may already hold such signals from construction.
    const int before = hardwareRefreshes();
    // The event loop does not run between these calls, so all five fall within one 50 ms window.
    // Without the debounce the count would rise by five instead of one.
    for (int i = 0; i < 5; ++i)
        controller->scheduleMicrophoneHardwareRefresh();
    EXPECT_TRUE(test::waitUntil([&] { return hardwareRefreshes() == before + 1; }, 2s));
    // Nothing more comes after the one refresh.
    QTimer settle;
    settle.setSingleShot(true);
    // Four times the debounce, long enough for a second refresh to fire if one were still pending.
    settle.start(200ms);
    test::waitUntil([&] { return !settle.isActive(); }, 2s);
    EXPECT_EQ(hardwareRefreshes(), before + 1);
}

TEST_F(DictationLifecycleHooksTest, HardwareChangeRestartsARunningLevelTestButNotARecording)
{
    makeController();
    controller->startMicrophoneLevelTest();
    ASSERT_TRUE(test::waitUntil([&] { return controller->isMicrophoneLevelTestActive(); }, 2s));
    // A restart shows as one more stop and one more entry in the started devices, so both numbers
    // are noted before the change.
    const int starts = static_cast<int>(stores->startLevelTester.startedInputDeviceIDs.size());
    const int stops = stores->startLevelTester.stopCount;
    controller->scheduleMicrophoneHardwareRefresh();
    ASSERT_TRUE(test::waitUntil([&] { return hardwareRefreshes() == 1; }, 2s));
    // The stop has to be done by the time the refresh is logged, while the new start may take
    // further turns of the event loop and is waited for.
    EXPECT_GT(stores->startLevelTester.stopCount, stops);
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return static_cast<int>(stores->startLevelTester.startedInputDeviceIDs.size()) > starts;
        },
        2s));
    // Ended first, so that the second half looks at a recording alone.
    controller->stopMicrophoneLevelTest();

    startRecording();
    controller->scheduleMicrophoneHardwareRefresh();
    QTimer settle;
    settle.setSingleShot(true);
    settle.start(200ms);
    test::waitUntil([&] { return !settle.isActive(); }, 2s);
    // Still the one refresh from the level test: the change during the recording was not carried
    // out within 200 ms.
    EXPECT_EQ(hardwareRefreshes(), 1);
}

TEST_F(DictationLifecycleHooksTest, ActivationRereadsTheAccessibilityTrust)
{
    // Auto-paste chosen, but synthesised input is not available yet: not trusted.
    stores->resultKeystrokes.setAvailable(false);
    // The status is kept from one refresh to the next, so the change of availability has to be
    // read in before the controller is made.
    stores->accessibilitySettings.refreshPermissionStatus();
    ASSERT_FALSE(stores->accessibilitySettings.effectiveSettings().isAutoPasteEnabled);
    makeController(false);

    stores->resultKeystrokes.setAvailable(true);
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    // Emitting the signal directly stands for an activation, so no real window has to gain focus.
    emit application->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(stores->accessibilitySettings.permissionStatus(),
              AccessibilityPermissionStatus::trusted);
    // The user's choice was not touched; the effective setting turned on because the trust
    // changed.
    EXPECT_TRUE(stores->accessibilitySettings.effectiveSettings().isAutoPasteEnabled);
}

// A tray program without a window never becomes active: the trust must be read at start,
// or auto-paste stays off for a user who only uses the shortcut.
TEST_F(DictationLifecycleHooksTest, StartReadsTheAccessibilityTrustWithoutAnyActivation)
{
    ASSERT_EQ(stores->accessibilitySettings.permissionStatus(),
              AccessibilityPermissionStatus::notTrusted);
    // Passing true keeps the activation observer out, so the trust can only have come from the
    // controller's own start.
    makeController(true);
    EXPECT_EQ(stores->accessibilitySettings.permissionStatus(),
              AccessibilityPermissionStatus::trusted);
    EXPECT_TRUE(stores->accessibilitySettings.effectiveSettings().isAutoPasteEnabled);

    startRecording();
    // The application to paste into is fixed in the utterance when it begins.
    EXPECT_EQ(controller->activeDictationUtterance()->autoPasteTargetAppIdentifier,
              QStringLiteral("org.example.Editor"));
}

TEST_F(DictationLifecycleHooksTest, EveryRecordingStartRereadsTheAccessibilityTrust)
{
    stores->resultKeystrokes.setAvailable(false);
    makeController(true);
    // The controller's read at its start found no synthesised input, so whatever turns auto-paste
    // on below comes from the recording start.
    ASSERT_FALSE(stores->accessibilitySettings.effectiveSettings().isAutoPasteEnabled);

    // The display's input extension became reachable after the start.
    stores->resultKeystrokes.setAvailable(true);
    startRecording();
    EXPECT_EQ(stores->accessibilitySettings.permissionStatus(),
              AccessibilityPermissionStatus::trusted);
    // The target is already set on the new utterance, so the trust has to be read again before the
    // utterance is filled in.
    EXPECT_EQ(controller->activeDictationUtterance()->autoPasteTargetAppIdentifier,
              QStringLiteral("org.example.Editor"));
}

TEST_F(DictationLifecycleHooksTest, UnitTestRunsInstallNoActivationObserver)
{
    stores->resultKeystrokes.setAvailable(false);
    stores->accessibilitySettings.refreshPermissionStatus();
    makeController(true);
    // Available again, but nothing has read it yet; a listener reacting to the signal below would
    // turn the status to trusted.
    stores->resultKeystrokes.setAvailable(true);
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    emit application->applicationStateChanged(Qt::ApplicationActive);
    // The same signal as in the activation test, with the opposite outcome, because the flag given
    // to the controller differs.
    EXPECT_EQ(stores->accessibilitySettings.permissionStatus(),
              AccessibilityPermissionStatus::notTrusted);
}

} // namespace
} // namespace rezuror
