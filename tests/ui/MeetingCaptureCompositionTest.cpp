/*
 * Builds the application's service graph, DictationServices, over in-memory defaults, hot keys and
 * a temporary home, and checks how its meeting parts are wired together. Settings that have to be
 * there at start-up go into the defaults before the services are built, while model selections are
 * saved afterwards through the stores the services expose. Where sound matters, the audio hardware
 * inside PlatformServices is swapped for an in-memory one before construction, because the
 * services are composed from that struct. The menu tests go one step further and build a
 * controller from services.controllerDependencies(), so presenters have to be exchanged before
 * that call.
 */
#include "ui/CompositionRoot.h"

#include "dictation/AppSettingsWindowOpening.h"
#include "dictation/DictationMenuController.h"
#include "dictation/RecordingWindowPresenting.h"
#include "support/EventLoopWait.h"
#include "ui/MenuBarControllerBinding.h"
#include "ui/MenuBarMenu.h"
#include "meetings/MeetingSessionCoordinator.h"
#include "meetings/HeuristicMeetingSpeakerDiarizer.h"
#include "meetings/SessionRecordingManager.h"
#include "meetings/SystemScreenRecordingPermissionController.h"
#include "meetings/UserDefaultsMeetingCaptureSettingsStore.h"
#include "meetings/WhisperSessionChunkTranscriber.h"
#include "meetings/SessionSpeakerLabeling.h"
#include "meetings/SystemSessionAudioCapture.h"
#include "models/AppSupportDownloadedModelStore.h"
#include "models/UserDefaultsActiveModelStore.h"
#include "models/UserDefaultsModeModelSelectionSettingsStore.h"
#include "platform/audio/InMemoryAudioHardware.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "support/SpeechSamples.h"
#include "support/TemporaryHome.h"
#include "support/TestWhisperModel.h"

#include <QDateTime>
#include <QMenu>
#include <QDir>
#include <QFile>

#include <atomic>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

// One stored value for the speaker confidence setting and the threshold the composed diarizer must
// end up with.
struct ThresholdCase {
    const char* name;
    // Held as a QVariant so that a number, a text and a boolean reach the defaults with their own
    // types; the conversion rules differ by type.
    QVariant stored; // invalid: nothing stored
    double expected;
};

// Carries the cases only. The plain TEST of the same suite name does not clash with it, since
// GoogleTest registers the parameterised cases under the prefix "Cases/".
class MeetingSpeakerThreshold : public testing::TestWithParam<ThresholdCase> {};

TEST_P(MeetingSpeakerThreshold, ComposedLabellerTakesTheStoredMinimumConfidence)
{
    test::TemporaryHome home;
    platform::InMemoryUserDefaults defaults;
    // An invalid QVariant leaves the key absent, which is a different situation from storing an
    // unreadable value, although both end at the default of 0.55.
    if (GetParam().stored.isValid())
        defaults.set(QStringLiteral("dictation.meeting.speaker.confidence.min"), GetParam().stored);
    platform::InMemoryGlobalHotKeys hotKeys;
    // The defaults are filled before this line, so the diarizer's configuration already holds the
    // stored threshold when the test reads it.
    DictationServices services({defaults, hotKeys, home.path(), {}});
    ASSERT_NE(services.meetingSpeakerDiarizer, nullptr);
    const auto& configuration = services.meetingSpeakerDiarizer->configuration();
    EXPECT_DOUBLE_EQ(configuration.minimumConfidenceThreshold, GetParam().expected);
    // The remaining values are the same in every case: the stored setting moves the confidence
    // threshold and nothing else in the configuration.
    EXPECT_DOUBLE_EQ(configuration.minimumSimilarityForAssignment, 0.62);
    EXPECT_EQ(configuration.minimumTokenCountForNewCluster, 3);
    EXPECT_EQ(configuration.maximumClusterCount, 8);
    EXPECT_EQ(configuration.minimumTurnsForFlappingSmoothing, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeetingSpeakerThreshold,
    testing::Values(ThresholdCase{"NothingStored", QVariant(), 0.55},
                    ThresholdCase{"Number", QVariant(0.8), 0.8},
                    ThresholdCase{"AboveOne", QVariant(1.7), 1.0},
                    ThresholdCase{"Negative", QVariant(-3), 0.0},
                    ThresholdCase{"TrimmedText", QVariant(QStringLiteral(" 0.7 ")), 0.7},
                    ThresholdCase{"UnreadableText", QVariant(QStringLiteral("0.7x")), 0.55},
                    ThresholdCase{"Boolean", QVariant(true), 0.55}),
    [](const auto& info) { return info.param.name; });

// Follows the stored threshold through to a label, where the parameterised test stops at the
// configuration. The default of 0.55 would let a confidence of 0.60 pass, so the "unknown_system"
// result can come only from the stored 0.8.
TEST(MeetingSpeakerThreshold, StoredThresholdDecidesTheComposedLabellersVerdict)
{
    test::TemporaryHome home;
    platform::InMemoryUserDefaults defaults;
    defaults.setDouble(QStringLiteral("dictation.meeting.speaker.confidence.min"), 0.8);
    platform::InMemoryGlobalHotKeys hotKeys;
    DictationServices services({defaults, hotKeys, home.path(), {}});

    // The segment is system audio and has four words, more than the three tokens a new cluster
    // needs, so the text is long enough and the threshold is what decides.
    TranscriptSegment segment;
    segment.id = QUuid::createUuid();
    segment.timestamp = QDateTime::currentDateTimeUtc();
    segment.source = TranscriptAudioSource::system;
    segment.text = QStringLiteral("Budget review finished yesterday");
    // A new cluster's first verdict (0.60) is below 0.8.
    const auto labelled =
        SessionSpeakerLabeling::applySpeakerLabeling({segment}, *services.meetingSpeakerDiarizer);
    ASSERT_EQ(labelled.size(), 1u);
    // Falling below the threshold replaces the speaker but keeps the measured confidence of 0.60
    // on the segment, so a reader can still see how close the verdict was.
    EXPECT_EQ(labelled[0].speakerID, "unknown_system");
    EXPECT_NEAR(*labelled[0].speakerConfidence, 0.60, 1e-9);
}

// Sends one stereo block through the fake hardware and the composed capture, and checks what
// reaches the session's handler: one mono float buffer with the frame count unchanged.
TEST(MeetingCaptureComposition, SessionMicrophoneDeliversConditionedMonoFromTheComposedHardware)
{
    test::TemporaryHome home;
    platform::InMemoryUserDefaults defaults;
    platform::InMemoryGlobalHotKeys hotKeys;
    auto audio = std::make_shared<platform::InMemoryAudioHardware>();
    const auto device =
        audio->addDevice({QStringLiteral("usb-mic"), QStringLiteral("USB Microphone"), {2}});
    audio->setDefaultInputDevice(device);
    // Starts from the system's services and replaces the audio hardware alone. The test keeps its
    // own pointer to the same object so that it can play the sound server later.
    PlatformServices platform = PlatformServices::system();
    platform.audioHardware = audio;
    DictationServices services({defaults, hotKeys, home.path(), {}, platform});
    ASSERT_NE(services.sessionAudioCapture, nullptr);

    std::vector<platform::AudioPCMBufferPtr> delivered;
    // The handler writes into a local vector that is destroyed before the services are, so the
    // capture has to be stopped before the test ends.
    ASSERT_TRUE(services.sessionAudioCapture->start(
        QStringLiteral("usb-mic"),
        [&](const platform::AudioPCMBufferPtr& buffer) { delivered.push_back(buffer); }));
    // Stereo with signal on the left channel only.
    std::vector<float> stereo;
    // Interleaved samples, left then right: 480 frames make 960 floats. The left channel is a
    // sawtooth of 48 frames that climbs from -0.3 to 0.2875, ten periods in all; the right one is
    // silent.
    for (int frame = 0; frame < 480; ++frame) {
        stereo.push_back(0.3f * static_cast<float>((frame % 48) - 24) / 24.0f);
        stereo.push_back(0.0f);
    }
    // deliver() returns how many callbacks took the block, so 1 shows that the capture is
    // listening and 0 after stop() shows that it has let go of the device.
    EXPECT_EQ(audio->deliver(device, stereo), 1);
    services.sessionAudioCapture->stop();
    EXPECT_EQ(audio->deliver(device, stereo), 0) << "no callback after stop";
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0]->format().channelCount(), 1u);
    EXPECT_EQ(delivered[0]->frameLength(), 480u);
    EXPECT_EQ(delivered[0]->format().commonFormat(), platform::AudioCommonFormat::pcmFloat32);
}

// Walks one transcriber object through the model choices in turn: no model, a downloaded meeting
// model, a cloud selection without an active local model, and the same with one. The selections
// change after the services are built, so the transcriber has to look them up for each chunk and
// not once at construction.
TEST(MeetingCaptureComposition, DefaultChunkTranscriberUsesTheMeetingSelectionsDownloadedModel)
{
    test::TemporaryHome home;
    platform::InMemoryUserDefaults defaults;
    platform::InMemoryGlobalHotKeys hotKeys;
    DictationServices services({defaults, hotKeys, home.path(), {}});
    ASSERT_NE(services.defaultSessionChunkTranscriber, nullptr);
    const QString chunk = QDir(home.path()).filePath("chunk.wav");
    ASSERT_TRUE(test::synthesizeSpeechWav("hello from the meeting", 48000, 1, chunk));

    // With nothing downloaded the call returns an error value, so callers must test the result
    // before using it.
    const auto before = services.defaultSessionChunkTranscriber->transcribeChunk(chunk);
    ASSERT_FALSE(before);
    EXPECT_EQ(description(before.error()), "Speech recognition is unavailable.");

    // A downloaded model chosen for meetings.
    const QString download = QDir(home.path()).filePath("download.bin");
    // A copy is handed to the store, so that whatever becomes of the registered file, the cached
    // model shared by the tests stays in place.
    ASSERT_TRUE(QFile::copy(test::cachedTestWhisperModelPath(), download));
    ASSERT_TRUE(
        services.downloadedModelStore
            ->markModelDownloaded(QStringLiteral("whisper-tiny-en"),
                                  DownloadedModelArtifact{QUrl::fromLocalFile(download),
                                                          std::nullopt, QFileInfo(download).size()})
            .has_value());
    services.modeModelSelectionSettingsStore->saveMeetingModelSelection(
        TranscriptionModelSelection::offline(QStringLiteral("whisper-tiny-en")));
    const auto after = services.defaultSessionChunkTranscriber->transcribeChunk(chunk);
    if (!after) {
        // The generated model may hear nothing; it must not be "unavailable" any more.
        EXPECT_EQ(description(after.error()), "Chunk transcription returned empty text.");
    }

    // A cloud meeting selection falls back to the active local model.
    services.modeModelSelectionSettingsStore->saveMeetingModelSelection(
        TranscriptionModelSelection::cloud(CloudSTTProvider::deepgram,
                                           CloudSTTModel::deepgramNova3));
    const auto cloudWithoutActive = services.defaultSessionChunkTranscriber->transcribeChunk(chunk);
    // The model downloaded earlier is still there, yet it is not picked up by itself: the fallback
    // goes by the active model's ID, and none has been saved so far.
    ASSERT_FALSE(cloudWithoutActive);
    EXPECT_EQ(description(cloudWithoutActive.error()), "Speech recognition is unavailable.");
    services.activeModelStore->saveActiveModelID(QStringLiteral("whisper-tiny-en"));
    const auto cloudWithActive = services.defaultSessionChunkTranscriber->transcribeChunk(chunk);
    if (!cloudWithActive) {
        EXPECT_EQ(description(cloudWithActive.error()), "Chunk transcription returned empty text.");
    }
}

// Does nothing when asked to open the settings. The controller's dependencies need such an object,
// and it is declared before the controller so that it outlives it.
class NoSettingsWindow final : public AppSettingsWindowOpening {
public:
    void openAppSettings() override {}
};

// Covers both directions of the capture settings, loading at construction and saving on each
// setter, and the link between the audio retention switch and the recording manager's output
// directory.
TEST(MeetingCaptureComposition, ControllerLoadsAndSavesTheCaptureSettingsAndPointsRetentionAtMeetingAudio)
{
    test::TemporaryHome home;
    platform::InMemoryUserDefaults defaults;
    // Both values differ from what the setters write later, so the first check proves loading and
    // the later ones prove saving.
    defaults.setString(QStringLiteral("meeting.capture.scope"), QStringLiteral("allApps"));
    defaults.setBool(QStringLiteral("meeting.capture.includes_microphone"), false);
    platform::InMemoryGlobalHotKeys hotKeys;
    PlatformServices platform = PlatformServices::system();
    platform.audioHardware = std::make_shared<platform::InMemoryAudioHardware>();
    DictationServices services({defaults, hotKeys, home.path(), {}, platform});
    NoSettingsWindow window;
    DictationMenuController controller(services.controllerDependencies(window));

    EXPECT_EQ(controller.meetingCaptureSettings(), (MeetingCaptureSettings{MeetingCaptureScope::allApps, false}));
    controller.setMeetingCaptureScope(MeetingCaptureScope::detectedAppOnly);
    controller.setMeetingCaptureIncludesMicrophone(true);
    EXPECT_EQ(controller.meetingCaptureSettings(), (MeetingCaptureSettings{MeetingCaptureScope::detectedAppOnly, true}));
    // Reads the settings back through the store, which shows that the setters wrote them through
    // and did not just change the controller's own copy.
    EXPECT_EQ(services.meetingCaptureSettingsStore->loadMeetingCaptureSettings(), controller.meetingCaptureSettings());

    const QString meetingAudio = QDir(*services.applicationSupportRoot).filePath(QStringLiteral("meeting-audio"));
    // With no retention setting stored, retention starts switched on. Switched off, the directory
    // becomes nullopt, and switching on again brings back the same path.
    EXPECT_EQ(services.sessionRecordingManager->systemAudioFileOutputDirectory(), meetingAudio);
    controller.setSaveMeetingAudioEnabled(false);
    EXPECT_EQ(services.sessionRecordingManager->systemAudioFileOutputDirectory(), std::nullopt);
    controller.setSaveMeetingAudioEnabled(true);
    EXPECT_EQ(services.sessionRecordingManager->systemAudioFileOutputDirectory(), meetingAudio);
}

// The recording window of the composition, with its meeting button's callback kept, and a
// meeting window that counts how it is shown.
class ButtonKeepingRecordingWindow final : public RecordingWindowPresenting {
public:
    void present(RecordingWindowStyle, RecordingWindowPhase, const RecordingLiveFeedbackState&,
                 const RecordingWindowContent&) override
    {
    }
    void hide() override {}
    void showTranscriptionResult(const QString&, const QString&, RecordingWindowStyle) override {}
    void setLiveTranslationWindowFontSize(double) override {}
    bool isVisible() const override { return false; }
    void setOnCloseRequested(std::function<void()>) override {}
    void setOnStopRequested(std::function<void()>) override {}
    // Keeps the callback so that the test can call it in place of a press on the button; the other
    // overrides are empty because nothing here looks at them.
    void setOnMeetingWindowToggleRequested(std::function<void()> callback) override { toggle = std::move(callback); }
    void setOnVisibilityChanged(std::function<void(bool)>) override {}
    std::function<void()> toggle;
};

// Counts calls and not visibility, so a needless second present() or hide() would show up in the
// numbers.
class CountingMeetingWindow final : public MeetingWindowPresenting {
public:
    void present() override { ++presented; }
    void hide() override { ++hidden; }
    int presented = 0;
    int hidden = 0;
};

// Both ways to the meeting window: the floating recording window's meeting button and the
// tray's meeting-window item, which follows whether the window is on screen.
TEST(MeetingCaptureComposition, TheRecordingWindowsButtonAndTheTraysItemToggleTheMeetingWindow)
{
    test::TemporaryHome home;
    platform::InMemoryUserDefaults defaults;
    platform::InMemoryGlobalHotKeys hotKeys;
    PlatformServices platform = PlatformServices::system();
    platform.audioHardware = std::make_shared<platform::InMemoryAudioHardware>();
    DictationServices services({defaults, hotKeys, home.path(), {}, platform});
    auto window = std::make_unique<ButtonKeepingRecordingWindow>();
    // The reference is taken before the pointer moves into the services, which own the window from
    // then on and keep it alive for the rest of the test.
    ButtonKeepingRecordingWindow& recordingWindow = *window;
    // Has to happen before the controller is built: constructing the controller and its binding is
    // what installs the toggle callback, as the assertion further down confirms.
    services.recordingWindowPresenter = std::move(window);
    auto meetingWindow = std::make_shared<CountingMeetingWindow>();
    services.meetingSessionCoordinator->setWindowPresenter(meetingWindow);
    NoSettingsWindow settings;
    DictationMenuController controller(services.controllerDependencies(settings));
    QMenu qmenu;
    // The menu and the binding need each other: the menu's command handler calls the binding, and
    // the binding's constructor takes the menu. The empty pointer breaks the circle, and it is
    // filled before any command is performed.
    std::unique_ptr<MenuBarControllerBinding> binding;
    MenuBarMenu menu(qmenu, [&](MenuBarCommand command) { binding->perform(command); });
    binding = std::make_unique<MenuBarControllerBinding>(controller, menu);
    ASSERT_TRUE(recordingWindow.toggle);

    recordingWindow.toggle();
    EXPECT_EQ(meetingWindow->presented, 0) << "no meeting runs";
    // Starting a session does not open the window by itself; the toggle after it is what takes the
    // count from 0 to 1.
    services.meetingSessionCoordinator->startSession(QUuid::createUuid());
    recordingWindow.toggle();
    EXPECT_EQ(meetingWindow->presented, 1);
    // The menu's state catches up through the event loop, so it is waited for, whereas the
    // presenter's counters can be read straight after each call.
    ASSERT_TRUE(test::waitUntil([&] { return menu.state().isMeetingWindowVisible; }))
        << "the tray's item follows the coordinator";
    EXPECT_TRUE(binding->perform(MenuBarCommand::toggleMeetingWindow));
    EXPECT_EQ(meetingWindow->hidden, 1);
    EXPECT_FALSE(services.meetingSessionCoordinator->isMeetingWindowVisible());
    EXPECT_TRUE(test::waitUntil([&] { return !menu.state().isMeetingWindowVisible; }));
    EXPECT_TRUE(binding->perform(MenuBarCommand::toggleMeetingWindow));
    EXPECT_EQ(meetingWindow->presented, 2);
    // The window was opened again just before, so stopping has something to hide and the count
    // goes from 1 to 2.
    services.meetingSessionCoordinator->stopSession();
    EXPECT_EQ(meetingWindow->hidden, 2) << "the end of the session hides the window";
}

// No request is made to the user here: the status is read straight after construction and follows
// from the in-memory audio server having an output.
TEST(MeetingCaptureComposition, SystemAudioPermissionFollowsWhetherTheSoundServerOffersAnOutput)
{
    test::TemporaryHome home;
    platform::InMemoryUserDefaults defaults;
    platform::InMemoryGlobalHotKeys hotKeys;
    PlatformServices platform = PlatformServices::system();
    auto audio = std::make_shared<platform::InMemoryAudioHardware>();
    platform.audioHardware = audio;
    DictationServices services({defaults, hotKeys, home.path(), {}, platform});
    EXPECT_EQ(services.screenRecordingPermissionController->currentStatus(), ScreenRecordingPermissionStatus::authorized)
        << "the in-memory server has an output";
}

} // namespace
} // namespace rezuror
