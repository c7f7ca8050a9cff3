// The start of a capture against the controller's real stores, with a recorder double that
// lets the test play the audio thread's callbacks.
#include "ControllerHarness.h"

#include "app/X11GlobalHotkeyRegistrar.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using test::ControllerStores;

// Builds a DictationMenuController on the harness's stores, starts captures by key events or
// direct calls, and checks the state, the messages and the recorder calls that follow. A test
// first prepares the stores (model, permission, keys, recorder answer) and then builds the
// controller from them. A shortcut press merely queues the start, so the event loop has to turn
// before the outcome can be read. Samples and buffers enter through the callbacks on the recorder
// double, which stands in for the audio thread. Session starts go to a separate session recorder,
// so the two doubles show which path a start took.
class DictationStartTest : public testing::Test {
protected:
    // The stores are built from this folder by a member initializer, before SetUp runs. A fatal
    // failure here keeps the test body from running without a usable home.
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    // Marks the first catalog model as downloaded without handing over a file, which is enough for
    // a start because no speech is transcribed here. ASSERT in a helper returns from the helper
    // alone, so after a failure the calling test still runs on.
    void registerDownloadedModel()
    {
        ASSERT_TRUE(stores->modelStore
                        .markModelDownloaded(stores->catalog.availableModels().front().id,
                                             std::nullopt)
                        .has_value());
    }
    // Call this after the stores are prepared, because the controller receives them when it is
    // built. The mode is saved before construction and set again on the finished controller, so
    // that store and controller agree. The harness gets a plain pointer; the fixture keeps
    // ownership.
    void makeController(DictationRecordingMode mode = DictationRecordingMode::toggle)
    {
        stores->recordingModeStore.saveRecordingMode(mode);
        controller = std::make_unique<DictationMenuController>(stores->dependencies(registrar));
        controller->setRecordingMode(mode);
        stores->controller = controller.get();
    }
    // Waits for the queued start task of a press to have run.
    void press()
    {
        // Key down and key up both arrive before the event loop turns. In toggle mode the start
        // survives this and recording begins; in push-to-hold mode the same pair withdraws the
        // start, so this helper suits toggle tests.
        controller->handleHotkeyKeyDown();
        controller->handleHotkeyKeyUp();
        // The condition is false on purpose: the call just runs the event loop for 20 ms, and its
        // result is of no interest.
        test::waitUntil([] { return false; }, std::chrono::milliseconds(20));
    }
    void playSample(double elapsedSeconds, double level)
    {
        // The start has to have installed the callback. Checking it first turns a missing one into
        // a test failure instead of a call on an empty function.
        ASSERT_TRUE(stores->startRecorder.onSample);
        stores->startRecorder.onSample({elapsedSeconds, level});
        // The sample reaches the controller on a later turn, as it does from the audio thread.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                // Three outcomes end the wait: the feedback is hidden, the sample has arrived, or
                // the capture has stopped. The last is needed for a sample that ends the capture
                // itself, as the one at 42 s does in the silence test. Comparing the doubles for
                // equality works because the same value is passed through without arithmetic.
                return !controller->liveFeedback().isVisible ||
                       controller->liveFeedback().elapsedSeconds == elapsedSeconds ||
                       controller->menuState().recordingState == DictationRecordingState::idle;
            },
            std::chrono::seconds(2)));
    }
    // Both the controller's flag and what the system holds: Escape must be given back.
    bool escapeIsGrabbed() const
    {
        bool held = false;
        // Looks for the cancel key's ID among the system's registrations, since the dictation and
        // translation shortcuts may be registered there too.
        for (const auto& registration : system.registrations())
            held = held || registration.id.id == X11GlobalHotkeyRegistrar::cancelHotkeyID;
        // The two views are compared on each call, so a disagreement fails the test even when the
        // returned value is the one the caller expected. EXPECT is used because ASSERT cannot be
        // used in a function that returns a value.
        EXPECT_EQ(held, controller->isCancelHotkeyRegistered());
        return held;
    }
    std::vector<DictationStage> recordedStages() const
    {
        std::vector<DictationStage> stages;
        // Keeps the order of the controller's event list, which is newest first, and skips signals
        // of other kinds as well as stage signals that carry no stage.
        for (const auto& event : controller->observabilitySignalEvents())
            if (event.kind == ObservabilitySignalKind::dictationStage && event.dictationStage)
                stages.push_back(*event.dictationStage);
        return stages;
    }

    // The order of these members matters, since they are destroyed from the last to the first: the
    // controller goes before the registrar and the stores it points to, the registrar before the
    // system it refers to, and the home folder last.
    test::TemporaryHome home;
    std::unique_ptr<ControllerStores> stores = std::make_unique<ControllerStores>(home.configHome());
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    std::unique_ptr<DictationMenuController> controller;
};

// Follows one toggle press from the queued start to the first audio: first the state before any
// sound has arrived, then the effect of samples, then that of buffers.
TEST_F(DictationStartTest, PressStartsRecordingOnTheRoutedInputWithAFreshUtterance)
{
    registerDownloadedModel();
    makeController();
    press();
    // Fatal, because the checks below read the utterance and the recorder's callbacks, which
    // depend on a running capture.
    ASSERT_EQ(controller->menuState().recordingState, DictationRecordingState::recording);
    EXPECT_EQ(controller->activeCaptureKind(), ActiveCaptureKind::dictation);
    // Exactly one start is required before front() is read, so a repeated start would fail here as
    // well.
    ASSERT_EQ(stores->startRecorder.startedInputDeviceIDs.size(), 1u);
    EXPECT_EQ(stores->startRecorder.startedInputDeviceIDs.front(), QStringLiteral("test-microphone"));
    ASSERT_TRUE(controller->activeDictationUtterance());
    EXPECT_FALSE(controller->activeDictationUtterance()->id.isNull());
    EXPECT_FALSE(controller->activeDictationUtterance()->shadowSnapshot.isEnabled);
    EXPECT_TRUE(controller->activeRecordingStartedAt());
    EXPECT_TRUE(controller->isLiveFeedbackActive());
    // Visible, at 0 seconds and level 0: the feedback is shown as soon as recording begins, before
    // the first sample.
    EXPECT_EQ(controller->liveFeedback(), (RecordingLiveFeedbackState{true, 0, 0}));
    EXPECT_EQ(controller->dictationUXState(),
              (DictationUXState{DictationUXPhase::recording,
                                QStringLiteral("Recording from Test Microphone…"), std::nullopt,
                                std::nullopt}));
    EXPECT_TRUE(escapeIsGrabbed());
    // The stages of the press are recorded for the utterance, newest first.
    const auto stages = recordedStages();
    // Guards the two indexes below. The key went down first and the context was ready after it, so
    // in a newest-first list contextReady sits at 0 and hotkeyDown at 1.
    ASSERT_GE(stages.size(), 2u);
    EXPECT_EQ(stages[0], DictationStage::contextReady);
    EXPECT_EQ(stages[1], DictationStage::hotkeyDown);

    // Every buffer feeds the live feedback; the first one also records the first-audio stage.
    playSample(0.5, 0.4);
    EXPECT_EQ(controller->liveFeedback(), (RecordingLiveFeedbackState{true, 0.5, 0.4}));
    playSample(0.6, 1.7);
    EXPECT_EQ(controller->liveFeedback().level, 1.0) << "levels are clamped to 0...1";
    // 480 frames at 48000 Hz in one channel make a buffer of 10 ms.
    const auto format = platform::AudioFormat::standard(48000, 1);
    ASSERT_TRUE(format);
    auto buffer = platform::AudioPCMBuffer::make(*format, 480);
    ASSERT_TRUE(buffer);
    buffer->setFrameLength(480);
    // The same buffer is delivered twice, so that the count at the end can tell one stage per
    // utterance from one stage per buffer.
    stores->startRecorder.onBuffer(buffer);
    stores->startRecorder.onBuffer(buffer);
    // The flag is set on a later turn of the event loop, so it has to be waited for.
    ASSERT_TRUE(test::waitUntil(
        [&] { return controller->activeDictationUtterance()->hasRecordedFirstAudio; }));
    // The flag is already set by the first buffer. These further 20 ms give work queued by the
    // second one time to run, so a second firstAudio stage would show up in the count below.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(20));
    const auto after = recordedStages();
    EXPECT_EQ(after.front(), DictationStage::firstAudio);
    EXPECT_EQ(std::count(after.begin(), after.end(), DictationStage::firstAudio), 1);
}

// No model is registered here, so the start has to end before the recorder is asked for anything.
// The same text must reach both the dictation status and the model download state, and the status
// carries the button and the action that lead to a download.
TEST_F(DictationStartTest, MissingModelOffersChooseModelAndRecordsNothing)
{
    makeController();
    press();
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
    EXPECT_TRUE(stores->startRecorder.startedInputDeviceIDs.empty());
    EXPECT_EQ(controller->dictationUXState(),
              (DictationUXState{DictationUXPhase::failed,
                                QStringLiteral("Model unavailable — download in settings."),
                                QStringLiteral("Choose Model"), ReadyCheckAction::openModelDownload}));
    EXPECT_EQ(controller->modelDownloadState().lastErrorMessage,
              QStringLiteral("Model unavailable — download in settings."));
    // A start that was refused leaves the Escape key to the other programs.
    EXPECT_FALSE(escapeIsGrabbed());
}

// Presses twice on the same controller, with the permission changed in between: the first press is
// refused outright, the second goes through the permission request. Keeping one controller also
// shows that the second start removes the error of the first.
TEST_F(DictationStartTest, BlockedMicrophoneShowsTheAlertAndPrivacyRecovery)
{
    registerDownloadedModel();
    stores->startMicrophonePermission.status = MicrophonePermissionStatus::denied;
    makeController();
    press();
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
    EXPECT_EQ(controller->lastStartupErrorMessage(), QStringLiteral("Microphone access is blocked."));
    EXPECT_EQ(controller->lastStartupRecoveryAction(), ReadyCheckAction::openMicrophonePrivacySettings);
    // Fatal, because front() below needs an element; it also requires that one press shows one
    // alert.
    ASSERT_EQ(stores->startMicrophoneAlerts.presented.size(), 1u);
    EXPECT_EQ(stores->startMicrophoneAlerts.presented.front().title,
              QStringLiteral("Microphone Access Required"));
    EXPECT_TRUE(stores->startRecorder.startedInputDeviceIDs.empty());

    // A permission the user has not answered yet is asked for; a grant lets the start go on.
    stores->startMicrophonePermission.status = MicrophonePermissionStatus::notDetermined;
    press();
    // The count covers both presses, so 1 also shows that the denied press did not ask: a request
    // is made while the answer is still open, not after a refusal.
    EXPECT_EQ(stores->startMicrophonePermission.requestCount, 1);
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::recording);
    EXPECT_FALSE(controller->lastStartupErrorMessage()) << "a new start clears the old failure";
}

// In push-to-hold mode the release ends the capture. When it comes before the queued start has
// run, that start must be dropped, or it would record with no release left to stop it.
TEST_F(DictationStartTest, HoldReleasedBeforeTheStartStartsNothing)
{
    registerDownloadedModel();
    makeController(DictationRecordingMode::pushToHold);
    controller->handleHotkeyKeyDown();
    controller->handleHotkeyKeyUp(); // before the queued start task runs
    test::waitUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
    EXPECT_TRUE(stores->startRecorder.startedInputDeviceIDs.empty());
    // A start withdrawn by the user is not a failure, so no error is shown for it.
    EXPECT_FALSE(controller->lastStartupErrorMessage());
}

// The utterance's clock starts when the shortcut's key went down, as the system stamped it,
// not when the program got round to the press; without a stamp, when the press was handled.
TEST_F(DictationStartTest, TheUtterancesClockStartsAtTheKeysOwnEvent)
{
    registerDownloadedModel();
    makeController(DictationRecordingMode::pushToHold);
    const DictationHotkey hotkey = DictationHotkey::defaultDictationHotkey();
    // The system double is addressed by raw key code and modifier mask, so the default shortcut is
    // converted to these two numbers to deliver the event that the registrar listens for.
    const quint32 keyCode = toRawValue(hotkey.key);
    const quint32 modifiers = hotkey.modifiers.registrationMask();
    // An empty age stands for an event that the system delivered without a time.
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> age;
    };
    // Both cases run on the same controller, so each round has to bring it back to idle before the
    // next press.
    for (const Case& c : {Case{"stamped 300 ms before it was handled", std::chrono::milliseconds(300)},
                          Case{"not stamped", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        // Taken before the delivery, so it is a lower bound for the moment at which the press is
        // handled.
        const auto before = std::chrono::steady_clock::now();
        // With an age of 300 ms the stamp lies 300 ms before this reading. A clock started at the
        // handling could not be earlier than the reading, so equality with the stamp below tells
        // the two apart.
        const std::optional<std::chrono::steady_clock::time_point> happened =
            c.age ? std::optional(before - *c.age) : std::nullopt;
        ASSERT_TRUE(
            system.deliverCombination(keyCode, modifiers, platform::HotKeyEventKind::pressed, happened));
        // The loop turns while the key is still down, so the queued start runs and creates the
        // utterance.
        ASSERT_TRUE(test::waitUntil([&] { return controller->activeDictationUtterance().has_value(); }));
        // Copied now, because the utterance is gone once the release has been handled.
        const auto start = controller->activeDictationUtterance()->monotonicStart;
        if (happened)
            EXPECT_EQ(start, *happened);
        else
            EXPECT_GE(start, before);
        ASSERT_TRUE(
            system.deliverCombination(keyCode, modifiers, platform::HotKeyEventKind::released));
        // Waits for the idle state and for the utterance to be cleared. If the old utterance were
        // still there, the next round's wait would succeed at once and read the old start time.
        ASSERT_TRUE(test::waitUntil([&] {
            return controller->menuState().recordingState == DictationRecordingState::idle &&
                   !controller->activeDictationUtterance();
        }));
    }
}

// The translation key's release used to find no translation running yet, and the queued
// start then recorded with no key left to stop it.
TEST_F(DictationStartTest, TranslationHoldReleasedBeforeTheStartStartsNothing)
{
    registerDownloadedModel();
    // The translation shortcut is Control+T. It is saved before the controller is built, so that
    // the controller finds it in the store.
    const DictationHotkey translation{DictationHotkeyKey::t,
                                      HotkeyModifiers(HotkeyModifiers::control)};
    stores->translationHotkeyStore.saveTranslationHotkey(translation);
    // A translation press needs both keys: the live stream's and the translation's.
    stores->modesProviderKeyStore.saveProviderAPIKey(QStringLiteral("dg-start-test"),
                                                     CloudSTTProvider::deepgram);
    stores->translationKeyStore.saveTranslationAPIKey(QStringLiteral("AIza-start-test"));
    makeController(DictationRecordingMode::pushToHold);
    const quint32 keyCode = toRawValue(translation.key);
    const quint32 modifiers = translation.modifiers.registrationMask();
    // Press and release reach the program before its event loop turns, as a quick tap does.
    ASSERT_TRUE(system.deliverCombination(keyCode, modifiers, platform::HotKeyEventKind::pressed));
    ASSERT_TRUE(system.deliverCombination(keyCode, modifiers, platform::HotKeyEventKind::released));
    // Gives the queued start time to run, so the checks below show that it was dropped and not
    // merely late.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
    EXPECT_TRUE(stores->startRecorder.startedInputDeviceIDs.empty());
    EXPECT_FALSE(controller->activeCaptureKind());
    EXPECT_FALSE(escapeIsGrabbed());

    // A held key still records, and its release stops it.
    ASSERT_TRUE(system.deliverCombination(keyCode, modifiers, platform::HotKeyEventKind::pressed));
    // Here the event loop turns between press and release, which is the one difference from the
    // tap above, and the start gets as far as recording.
    ASSERT_TRUE(test::waitUntil([&] {
        return controller->menuState().recordingState == DictationRecordingState::recording;
    }));
    // The kind shows that the translation shortcut started this capture and not the dictation one.
    EXPECT_EQ(controller->activeCaptureKind(), ActiveCaptureKind::translation);
    ASSERT_TRUE(system.deliverCombination(keyCode, modifiers, platform::HotKeyEventKind::released));
    // Returning to idle in push-to-hold mode shows that the release now finds the running
    // translation and stops it.
    ASSERT_TRUE(test::waitUntil(
        [&] { return controller->menuState().recordingState == DictationRecordingState::idle; }));
}

// A microphone that would not start used to leave Escape grabbed system-wide, because the
// clean-up's stop returned before its cancel-key step.
TEST_F(DictationStartTest, FailedMicrophoneStartReturnsToIdleAndReleasesEscape)
{
    registerDownloadedModel();
    // The recorder refuses the start, while the model is in place and the permission is left as
    // the harness sets it. The failure therefore comes late, after the controller has begun to set
    // up the capture.
    stores->startRecorder.acceptsStart = false;
    makeController();
    press();
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
    // What the start had set up must be taken back: capture kind, utterance, live feedback and
    // input quality. Anything left behind would make the controller look as if it were still
    // recording.
    EXPECT_FALSE(controller->activeCaptureKind());
    EXPECT_FALSE(controller->activeDictationUtterance());
    EXPECT_FALSE(controller->isLiveFeedbackActive());
    EXPECT_FALSE(controller->liveFeedback().isVisible);
    EXPECT_FALSE(controller->microphoneInputQualityAssessment());
    const QString message =
        QStringLiteral("Couldn't start microphone capture. Check your mic permission and input device.");
    // Comparing the whole list also requires that the user is notified once and not twice.
    EXPECT_EQ(stores->startFailureNotifications.messages, QStringList{message});
    EXPECT_EQ(controller->dictationUXState(),
              (DictationUXState{DictationUXPhase::failed, message, QStringLiteral("Open Sound Input"),
                                ReadyCheckAction::openSoundInputSettings}));
    EXPECT_FALSE(escapeIsGrabbed());
}

// One way for a session start to fail and what the user is offered for it. An empty
// recorderFailure means that the recorder itself reports no error. An empty expectedCalls means
// that the start ended before it reached the capture.
struct SessionFailureCase {
    const char* name;
    bool hasModel;
    std::optional<SessionRecordingError> recorderFailure;
    std::vector<std::string> expectedCalls;
    QString expectedMessage;
    QString expectedTitle;
    ReadyCheckAction expectedAction;
};

// Adds the case as a parameter to the fixture, so each case gets its own home, stores and
// controller.
class SessionStartFailure : public DictationStartTest,
                            public testing::WithParamInterface<SessionFailureCase> {};

// Every failed start used to offer the sound settings, even when a model or a key was
// missing.
TEST_P(SessionStartFailure, OffersTheRecoveryThatFixesTheCause)
{
    if (GetParam().hasModel)
        registerDownloadedModel();
    // Set before the start, because the recorder double answers with it when the session is begun.
    stores->sessionRecorder.failure = GetParam().recorderFailure;
    makeController(DictationRecordingMode::session);
    // Called directly and not through the shortcut, and the results are read without turning the
    // event loop: a session start has to report its failure before it returns.
    controller->startDictationIfAllowed(false, ActiveCaptureKind::dictation);
    EXPECT_EQ(stores->capture.calls, GetParam().expectedCalls);
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
    EXPECT_FALSE(controller->activeCaptureKind());
    EXPECT_EQ(stores->startFailureNotifications.messages, QStringList{GetParam().expectedMessage});
    EXPECT_EQ(controller->dictationUXState(),
              (DictationUXState{DictationUXPhase::failed, GetParam().expectedMessage,
                                GetParam().expectedTitle, GetParam().expectedAction}));
    EXPECT_FALSE(escapeIsGrabbed());
}

// The first case fails before the capture is reached, so its list of calls is empty. The second
// has a model and gets as far as "start:meeting" before the recorder refuses. Its expected message
// is taken from the error's own description, so the test follows that wording. The case names
// become part of the test names and may hold letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Causes, SessionStartFailure,
    testing::Values(
        SessionFailureCase{"MissingModel", false, std::nullopt, {},
                           QStringLiteral("Model unavailable — download in settings."),
                           QStringLiteral("Choose Model"), ReadyCheckAction::openModelDownload},
        SessionFailureCase{"MicrophoneUnavailable", true,
                           SessionRecordingError::of(SessionRecordingError::Kind::audioCaptureUnavailable),
                           {"start:meeting"},
                           SessionRecordingError::of(SessionRecordingError::Kind::audioCaptureUnavailable)
                               .description(),
                           QStringLiteral("Open Sound Input"),
                           ReadyCheckAction::openSoundInputSettings}),
    [](const auto& info) { return std::string(info.param.name); });

// A meeting set to a cloud provider whose key is gone from the keyring (removed outside the
// program) used to offer the sound settings; the key settings are what fixes it.
TEST_F(DictationStartTest, AMeetingStartWithoutTheCloudKeyOffersTheKeySettings)
{
    // A local model is present on purpose: the failure below can then come from the missing cloud
    // key and not from a missing model.
    registerDownloadedModel();
    ASSERT_TRUE(stores->modesProviderKeyStore
                    .saveProviderAPIKey(QStringLiteral("dg-meeting-key"), CloudSTTProvider::deepgram)
                    .has_value());
    stores->modesSelectionSettings.saveMeetingModelSelection(
        TranscriptionModelSelection::cloud(CloudSTTProvider::deepgram, CloudSTTModel::deepgramNova3));
    makeController();
    // The stored cloud choice has to have survived construction, otherwise the rest of the test
    // would exercise a local meeting.
    ASSERT_TRUE(controller->meetingModelSelection().isCloud());
    // The program goes by the key it knows (the keyring may stall at a start): a new key the
    // keyring did not take leaves it none, and the cloud choice as it was. The start's own
    // read of the keyring is done first, so that it does not bring the old key back.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    stores->modesKeyring.failWith(platform::KeyringError{platform::KeyringError::Kind::locked, {}});
    controller->saveProviderAPIKey(QStringLiteral("dg-new-key"));
    // Saving runs in the background, so the failed status has to arrive before the keyring is made
    // to work again; otherwise the save could still succeed.
    ASSERT_TRUE(test::waitUntil([&] {
        return controller->providerAPIKeyStatus().kind == ProviderAPIKeyStatus::Kind::failure;
    }));
    // The keyring works again from here, so the start below fails for want of a known key and not
    // because of a locked keyring.
    stores->modesKeyring.failWith(std::nullopt);
    // With a local choice the start would find the registered model and record, so the cloud
    // choice must still stand at this point.
    ASSERT_TRUE(controller->meetingModelSelection().isCloud());

    controller->startMeetingRecording();
    const QString message = QStringLiteral("Add and save a provider API key to enable Cloud mode.");
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
    EXPECT_FALSE(controller->activeCaptureKind());
    EXPECT_TRUE(stores->sessionRecorder.transcribers.empty()) << "no session was started";
    EXPECT_EQ(stores->startFailureNotifications.messages, QStringList{message});
    EXPECT_EQ(controller->dictationUXState(),
              (DictationUXState{DictationUXPhase::failed, message, QStringLiteral("Open Settings"),
                                ReadyCheckAction::openAppSettings}));
    EXPECT_EQ(controller->recordingMode(), DictationRecordingMode::toggle) << "the user's mode comes back";

    // The recovery the status offers opens the settings where the key is saved.
    const int opened = stores->settingsOpener.openCount;
    controller->performReadyCheckAction(*controller->dictationUXState().recoveryAction);
    EXPECT_EQ(stores->settingsOpener.openCount, opened + 1);
}

// The start is requested as a dictation, yet the active kind is a meeting: session mode decides
// what is recorded. The session recorder gets the microphone, the dictation recorder stays
// untouched, and Escape is not taken for a meeting.
TEST_F(DictationStartTest, SessionModeRecordsAMeetingOnTheCaptureInput)
{
    registerDownloadedModel();
    makeController(DictationRecordingMode::session);
    controller->startDictationIfAllowed(false, ActiveCaptureKind::dictation);
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::recording);
    EXPECT_EQ(controller->activeCaptureKind(), ActiveCaptureKind::meeting);
    EXPECT_FALSE(controller->activeDictationUtterance()) << "a meeting has no utterance record";
    // Comparing the whole list checks both the device and that a single session was started.
    EXPECT_EQ(stores->sessionRecorder.sessionInputDeviceIDs,
              (std::vector<std::optional<QString>>{QStringLiteral("test-microphone")}));
    EXPECT_TRUE(stores->startRecorder.startedInputDeviceIDs.empty());
    EXPECT_FALSE(escapeIsGrabbed());
}

// A manual meeting start during a dictation used to mark the dictation a meeting first.
TEST_F(DictationStartTest, ManualMeetingStartLeavesARunningDictationAlone)
{
    registerDownloadedModel();
    makeController();
    press();
    ASSERT_EQ(controller->activeCaptureKind(), ActiveCaptureKind::dictation);
    // Requested while the dictation is recording: the kind has to stay as it is, and the session
    // recorder must not be called.
    controller->startMeetingRecording();
    EXPECT_EQ(controller->activeCaptureKind(), ActiveCaptureKind::dictation);
    EXPECT_TRUE(stores->sessionRecorder.sessionInputDeviceIDs.empty());
    // The dictation goes on, so its cancel key has to stay registered.
    EXPECT_TRUE(escapeIsGrabbed());
}

// Starting a meeting switches the mode to session for the duration of the start. When nothing is
// started, here for want of a model, both the mode and the capture kind have to be put back.
TEST_F(DictationStartTest, ManualMeetingStartThatStartsNothingLeavesNoCaptureKind)
{
    makeController();
    controller->startMeetingRecording();
    EXPECT_TRUE(stores->sessionRecorder.sessionInputDeviceIDs.empty()) << "no model: nothing records";
    EXPECT_EQ(controller->lastStartupRecoveryAction(), ReadyCheckAction::openModelDownload);
    EXPECT_EQ(controller->recordingMode(), DictationRecordingMode::toggle)
        << "the mode the start switched to session comes back";
    EXPECT_FALSE(controller->activeCaptureKind());
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
}

TEST_F(DictationStartTest, SilenceEndsAToggleCaptureAtTheConfiguredLimit)
{
    registerDownloadedModel();
    // The first number is the limit that toggle mode resolves to, as the check below shows.
    stores->silenceAutoStopSettingsStore.saveSilenceAutoStopSettings({30, 120});
    makeController();
    EXPECT_EQ(controller->resolvedSilenceAutoStopLimitSeconds(), 30);
    press();
    ASSERT_EQ(controller->menuState().recordingState, DictationRecordingState::recording);
    // Speech until 12 s: the capture ends at the first sample 30 s after it.
    playSample(1, 0.5);
    playSample(12, 0.2);
    // The last loud sample was at 12 s, so 41.9 s is 29.9 s of silence and still below the limit
    // of 30. The level 0.05 counts as silence and 0.2 as speech: had the sample at 12 s not
    // counted, the silence would have run from 1 s and the capture would have ended here.
    playSample(41.9, 0.05);
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::recording);
    // 42 - 12 = 30 s reaches the limit exactly, so the comparison includes the limit itself.
    playSample(42, 0.05);
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
}

// The stored limit of 7 s applies to toggle mode; the other two modes resolve to 0. The mode is
// changed on the same controller, so the limit has to be worked out from the current mode and not
// fixed at construction.
TEST_F(DictationStartTest, SilenceLimitFollowsTheRecordingMode)
{
    stores->silenceAutoStopSettingsStore.saveSilenceAutoStopSettings({7, 120});
    makeController(DictationRecordingMode::pushToHold);
    EXPECT_EQ(controller->resolvedSilenceAutoStopLimitSeconds(), 0) << "a hold ends with its release";
    controller->setRecordingMode(DictationRecordingMode::toggle);
    EXPECT_EQ(controller->resolvedSilenceAutoStopLimitSeconds(), 7);
    controller->setRecordingMode(DictationRecordingMode::session);
    EXPECT_EQ(controller->resolvedSilenceAutoStopLimitSeconds(), 0);
}

TEST_F(DictationStartTest, StatusMessageNamesAPoorInputWhileRecording)
{
    registerDownloadedModel();
    makeController();
    press();
    // The assessment is published by hand, so no noisy audio has to be produced. The advice is
    // appended to the normal recording message, and a later assessment replaces the earlier advice
    // instead of adding to it.
    MicrophoneInputQualityAssessment noisy;
    noisy.status = MicrophoneInputQualityStatus::noisyBackground;
    controller->publishMicrophoneInputQualityAssessment(noisy);
    EXPECT_EQ(controller->dictationUXState().message,
              QStringLiteral("Recording from Test Microphone… Background noise is high. Try moving "
                             "closer to the mic or to a quieter spot."));
    MicrophoneInputQualityAssessment weak;
    weak.status = MicrophoneInputQualityStatus::weakSpeech;
    controller->publishMicrophoneInputQualityAssessment(weak);
    EXPECT_EQ(controller->dictationUXState().message,
              QStringLiteral("Recording from Test Microphone… Mic input is weak. Try moving closer "
                             "to the microphone or increasing input gain."));
    // A default assessment carries no complaint, so the message falls back to the plain recording
    // text.
    controller->publishMicrophoneInputQualityAssessment(MicrophoneInputQualityAssessment{});
    EXPECT_EQ(controller->dictationUXState().message, QStringLiteral("Recording from Test Microphone…"));
}

} // namespace
} // namespace rezuror
