#pragma once

#include "account/AuthSessionManaging.h"
#include "app/X11GlobalHotkeyRegistrar.h"
#include "app/KnownHotkeyConflictChecker.h"
#include "app/UserDefaultsHotkeySettingsStore.h"
#include "app/UserDefaultsTranslationHotkeySettingsStore.h"
#include "dictation/AppSettingsWindowOpening.h"
#include "dictation/DictationMenuController.h"
#include "meetings/SessionRecordingManaging.h"
#include "models/AppSupportDownloadedModelStore.h"
#include "models/FileSystemModelAvailabilityChecker.h"
#include "models/ModelWarmUpManaging.h"
#include "models/UserDefaultsActiveModelStore.h"
#include "models/WhisperModelCatalogProvider.h"
#include "onboarding/OnboardingChecklistProgressStoring.h"
#include "platform/defaults/JsonFileUserDefaults.h"
#include "storage/AnalyticsTracking.h"
#include "storage/DefaultLocalStateRecoveryManager.h"
#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"
#include "transcription/UserDefaultsProcessingModeSettingsStore.h"
#include "transcription/UserDefaultsRecordingModeSettingsStore.h"
// Start of dictation, live feedback and microphone routing.
#include "audio/LatestDictationAudioStore.h"
#include "audio/MicrophoneLevelTesting.h"
#include "audio/MicrophonePermissionAlertPresenting.h"
#include "audio/MicrophonePermissionControlling.h"
#include "audio/RecordingFeedbackMonitoring.h"
#include "audio/SystemMicrophoneInputDeviceManager.h"
#include "audio/UserDefaultsMicrophoneInputSettingsStore.h"
#include "delivery/TranscriptionNotificationPresenting.h"
#include "meetings/UserDefaultsSilenceAutoStopSettingsStore.h"
#include "platform/audio/InMemoryAudioHardware.h"
#include "storage/ObservabilitySignalEventStoring.h"
#include "storage/PersistentObservabilitySignalLogger.h"
// Stop and the transcription job hand-off.
#include "app/UserDefaultsPreferenceStores.h"
#include "transcription/RealtimeDictationCoordinator.h"
#include "dictation/GatewayTerminalBridge.h"

// Result handling, delivery, histories and lifecycle hooks.
#include "delivery/AccessibilityDependentSettingsModel.h"
#include "delivery/ClipboardHistory.h"
#include "delivery/InMemorySmartInsertionDesktop.h"
#include "delivery/RecordingAlertPresenter.h"
#include "delivery/SmartInsertionCoordinator.h"
#include "delivery/SystemAccessibilityPermissionController.h"
#include "delivery/SystemForegroundAppContextProvider.h"
#include "delivery/SystemSmartInsertionAtSpiSelectionReplacer.h"
#include "delivery/SystemSmartInsertionTargetCaptor.h"
#include "delivery/SystemTranscriptionOutputHandler.h"
#include "delivery/UserDefaultsAccessibilityDependentSettingsStore.h"
#include "delivery/UserDefaultsClipboardHistoryStore.h"
#include "dictation/RecordingWindowPresenting.h"
#include "gateway/UserDefaultsDictationRealtimeSettingsStore.h"
#include "platform/input/InMemoryPasteKeystrokeSynthesizer.h"
#include "platform/pasteboard/InMemoryPasteboard.h"
#include "sessions/SessionRecordingSummaryStoring.h"
#include "translation/DefaultTranscriptTranslationAPIKeyProvider.h"
#include "translation/KeyringTranslationAPIKeyStore.h"
#include "translation/UserDefaultsLiveTranslationSettingsStore.h"
#include "storage/DictationEventLog.h"
#include "storage/SQLiteLocalStorageStore.h"
#include "storage/UserDefaultsDictationEventLogStore.h"
#include "transcription/ProcSelfMemoryFootprintProvider.h"
#include "transcription/TranscriptionJobScheduling.h"
// Processing mode, provider keys and models.
#include "cloud/KeyringProviderAPIKeyStore.h"
#include "cloud/ProviderConnectionTesterResolving.h"
#include "cloud/UserDefaultsCloudSTTModelSettingsStore.h"
#include "cloud/UserDefaultsCloudSTTProviderSettingsStore.h"
#include "models/URLSessionModelDownloader.h"
#include "models/UserDefaultsModeModelSelectionSettingsStore.h"
#include "models/UserDefaultsModelWarmUpSettingsStore.h"
#include "models/UserDefaultsNotesBackendSettingsStore.h"
#include "platform/keyring/InMemoryKeyring.h"
#include "transcription/CPUInferenceBackendProvider.h"
#include "transcription/SystemPowerSourceProvider.h"
#include "transcription/UserDefaultsCloudFeatureSettingsStore.h"

// Start-up services: audio retention, clipboard history and sequential paste, storage footprint.
#include "app/UserDefaultsPreferenceStores.h"
#include "delivery/ClipboardHistorySequentialPaste.h"
#include "delivery/EditFeedbackSettings.h"
#include "delivery/UserDefaultsClipboardHistorySequentialPasteHotkeySettingsStore.h"
#include "delivery/UserDefaultsClipboardHistorySequentialPasteSettingsStore.h"
#include "delivery/UserDefaultsPasteTestMatrixStore.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "refinement/UserDefaultsGlossaryTermsStore.h"
#include "refinement/UserDefaultsWritingStyleSettingsStore.h"
#include "storage/DefaultLocalStorageFootprintService.h"
// General preferences.
#include "app/UserDefaultsTaskbarPresentationPolicyStore.h"
#include "meetings/UserDefaultsSessionSilencePromptSettingsStore.h"
#include "storage/AnalyticsConsentSettingsStoring.h"
// Permissions.
#include "meetings/MeetingLaunchPromptPresenting.h"
#include "meetings/WorkspaceMeetingAppDetector.h"
#include "meetings/UserDefaultsMeetingDetectionSettingsStore.h"
#include "platform/workspace/InMemoryWorkspaceApplicationEvents.h"
#include "meetings/ScreenRecordingPermissionControlling.h"
#include "onboarding/PermissionSetupWizardProgressStoring.h"

#include <gtest/gtest.h>

#include <atomic>

#include <QThread>
#include <QTimer>

#include <QDir>
#include <QStandardPaths>
#include <memory>
#include <string>
#include <vector>

namespace rezuror::test {

// The captures the recorder and the meeting starter were asked for, in order, as
// "start:<kind>".
// An in-memory keyring that counts the calls made on the thread that built it, a controller
// test's GUI thread: a keyring may stall for many seconds, and the window must not wait for it.
class GuiThreadCountingKeyring final : public platform::InMemoryKeyring {
public:
    std::expected<std::optional<QByteArray>, platform::KeyringError>
    readPassword(const QString& service, const QString& account) override
    {
        count();
        return InMemoryKeyring::readPassword(service, account);
    }
    std::expected<void, platform::KeyringError>
    savePassword(const QString& service, const QString& account, const QByteArray& secret) override
    {
        count();
        return InMemoryKeyring::savePassword(service, account, secret);
    }
    std::expected<void, platform::KeyringError> deletePassword(const QString& service,
                                                               const QString& account) override
    {
        count();
        return InMemoryKeyring::deletePassword(service, account);
    }

    std::atomic<int> callsOnGuiThread = 0;

private:
    void count()
    {
        if (QThread::currentThread() == owner_)
            ++callsOnGuiThread;
    }

    QThread* const owner_ = QThread::currentThread();
};

class RecordingCaptureRunner final {
public:
    static std::string name(ActiveCaptureKind kind)
    {
        switch (kind) {
        case ActiveCaptureKind::dictation:
            return "dictation";
        case ActiveCaptureKind::translation:
            return "translation";
        case ActiveCaptureKind::meeting:
            return "meeting";
        }
        return "?";
    }
    std::vector<std::string> calls;
};

class CountingSettingsOpener final : public AppSettingsWindowOpening {
public:
    void openAppSettings() override { ++openCount; }
    int openCount = 0;
};

// Start of dictation, live feedback and microphone routing.
// A recorder that records nothing. It notes its calls and keeps the callbacks of the running
// capture, so that a test can play samples and buffers into the controller as the audio
// thread would. While `log` and `kindOfCapture` are set, a start and a stop are also noted
// there as "start:<kind>" and "stop:<kind>", next to the other capture calls.
class RecordingFeedbackMonitorDouble final : public RecordingFeedbackMonitoring {
public:
    std::optional<QString> debugAudioRetentionDirectoryURL() const override { return folder; }
    void setDebugAudioRetentionDirectoryURL(const std::optional<QString>& value) override
    {
        folder = value;
    }
    bool start(const std::optional<QString>& inputDeviceID, SampleCallback onSampleCallback,
               BufferCallback onBufferCallback, CaptureLostCallback onCaptureLostCallback) override
    {
        startedInputDeviceIDs.push_back(inputDeviceID);
        if (log && kindOfCapture)
            log->push_back("start:" + kindOfCapture());
        if (!acceptsStart)
            return false;
        onSample = std::move(onSampleCallback);
        onBuffer = std::move(onBufferCallback);
        onCaptureLost = std::move(onCaptureLostCallback);
        isRunning = true;
        return true;
    }
    void stop() override
    {
        ++stopCount;
        if (log && kindOfCapture && isRunning)
            log->push_back("stop:" + kindOfCapture());
        isRunning = false;
        onSample = {};
        onBuffer = {};
        onCaptureLost = {};
    }
    void cancel() override
    {
        ++cancelCount;
        stop();
    }
    void keepConnected(const std::optional<QString>& inputDeviceID) override
    {
        keptConnectedIDs.push_back(inputDeviceID);
    }
    void disconnect() override { ++disconnectCount; }

    bool acceptsStart = true;
    bool isRunning = false;
    SampleCallback onSample;
    BufferCallback onBuffer;
    CaptureLostCallback onCaptureLost;
    std::vector<std::optional<QString>> startedInputDeviceIDs;
    std::vector<std::optional<QString>> keptConnectedIDs;
    int stopCount = 0;
    int cancelCount = 0;
    int disconnectCount = 0;
    std::optional<QString> folder;
    std::vector<std::string>* log = nullptr;
    std::function<std::string()> kindOfCapture;
};

// Meeting recording as the controller sees it: notes "start:meeting", answers the session id
// unless told to fail with `failure`, and ends with `endTranscript`.
class SessionRecorderDouble final : public SessionRecordingManaging {
public:
    void setOnTranscriptSegmentsAppended(SegmentsCallback callback) override { onSegments = std::move(callback); }
    bool isSystemAudioStreamingEnabled() const override { return streaming; }
    void setSystemAudioStreamingEnabled(bool enabled) override { streaming = enabled; }
    void setOnSystemAudioBuffer(SendableAudioBufferCallbackBox::Callback callback) override
    {
        onSystemAudioBuffer = std::move(callback);
    }
    std::optional<QString> debugAudioRetentionDirectory() const override { return std::nullopt; }
    void setDebugAudioRetentionDirectory(std::optional<QString>) override {}
    std::optional<QString> systemAudioFileOutputDirectory() const override { return std::nullopt; }
    void setSystemAudioFileOutputDirectory(std::optional<QString>) override {}
    std::expected<QUuid, SessionRecordingError>
    startSession(std::optional<QString> systemAudioAppIdentifier, std::optional<QString> microphoneInputDeviceID,
                 std::shared_ptr<SessionChunkTranscribing> chunkTranscriber, bool captureMicrophone) override
    {
        if (log)
            log->push_back("start:meeting");
        sessionInputDeviceIDs.push_back(microphoneInputDeviceID);
        applicationIdentifiers.push_back(systemAudioAppIdentifier);
        capturesMicrophone.push_back(captureMicrophone);
        transcribers.push_back(chunkTranscriber);
        if (failure)
            return std::unexpected(*failure);
        return sessionID;
    }
    void flushCurrentChunk(std::function<void(std::optional<SessionChunkTranscriptionResult>)> done) override
    {
        done(std::nullopt);
    }
    void endSession(std::function<void(std::optional<SessionTranscript>)> done) override
    {
        ++endCount;
        done(endTranscript);
    }
    // The held system audio of a streamed session, as the real recorder would transcribe it:
    // `heldSystemSegments` added to the transcript, none when nothing is held.
    void transcribeHeldSystemAudio(const SessionTranscript& transcript,
                                   std::function<void(std::optional<SessionTranscript>)> done) override
    {
        ++heldTranscriptionCount;
        if (!holdsSystemAudio) {
            done(std::nullopt);
            return;
        }
        std::vector<TranscriptSegment> segments = transcript.segments;
        segments.insert(segments.end(), heldSystemSegments.begin(), heldSystemSegments.end());
        done(SessionTranscript(transcript.sessionID, transcript.startedAt, transcript.endedAt, segments,
                               transcript.speakers, transcript.systemAudioFileURL));
    }
    void discardHeldSystemAudio() override { ++heldDiscardCount; }
    std::vector<TranscriptSegment> recentTranscriptSegments(int) const override { return recentSegments; }
    double currentInputLevel() const override { return inputLevel; }
    QStringList consumeNonfatalWarnings() override { return std::exchange(warnings, {}); }

    QUuid sessionID = QUuid::createUuid();
    // Where the recorder hands each batch of transcribed segments (the controller's callback).
    SegmentsCallback onSegments;
    // What the live status reads while the session records.
    std::vector<TranscriptSegment> recentSegments;
    double inputLevel = 0;
    std::optional<SessionRecordingError> failure;
    std::optional<SessionTranscript> endTranscript;
    QStringList warnings;
    bool streaming = false;
    int endCount = 0;
    SendableAudioBufferCallbackBox::Callback onSystemAudioBuffer;
    bool holdsSystemAudio = false;
    std::vector<TranscriptSegment> heldSystemSegments;
    int heldTranscriptionCount = 0;
    int heldDiscardCount = 0;
    std::vector<std::optional<QString>> sessionInputDeviceIDs;
    std::vector<std::optional<QString>> applicationIdentifiers;
    std::vector<bool> capturesMicrophone;
    std::vector<std::shared_ptr<SessionChunkTranscribing>> transcribers;
    std::vector<std::string>* log = nullptr;
};

// Remembers the engine each session was given; transcribes nothing.
class SessionChunkTranscriberDouble final : public SessionChunkTranscribing {
public:
    explicit SessionChunkTranscriberDouble(SessionChunkTranscriptionMode mode) : mode(std::move(mode)) {}
    std::expected<QString, SessionChunkTranscriptionFailure> transcribeChunk(const QString&) override
    {
        return QString();
    }
    SessionChunkTranscriptionMode mode;
};

class MicrophonePermissionDouble final : public MicrophonePermissionControlling {
public:
    MicrophonePermissionStatus currentStatus() override { return status; }
    void requestAccess(std::function<void(bool)> completion) override
    {
        ++requestCount;
        completion(grantsOnRequest);
    }
    MicrophonePermissionStatus status = MicrophonePermissionStatus::authorized;
    bool grantsOnRequest = true;
    int requestCount = 0;
};

class MicrophonePermissionAlertRecorder final : public MicrophonePermissionAlertPresenting {
public:
    void present(const MicrophonePermissionAlertConfiguration& configuration,
                 std::function<void()>) override
    {
        presented.push_back(configuration);
    }
    std::vector<MicrophonePermissionAlertConfiguration> presented;
};

class MicrophoneLevelTesterDouble final : public MicrophoneLevelTesting {
public:
    bool start(const std::optional<QString>& inputDeviceID,
               std::function<void(double)> level) override
    {
        startedInputDeviceIDs.push_back(inputDeviceID);
        if (!acceptsStart)
            return false;
        onLevel = std::move(level);
        return true;
    }
    void stop() override
    {
        ++stopCount;
        onLevel = {};
    }
    bool acceptsStart = true;
    std::function<void(double)> onLevel;
    std::vector<std::optional<QString>> startedInputDeviceIDs;
    int stopCount = 0;
};

class FailureNotificationRecorder final : public TranscriptionFailureNotificationPresenting {
public:
    void presentTranscriptionFailureNotification(const QString& message) override
    {
        messages << message;
    }
    QStringList messages;
};

// Processing mode, provider keys and models.
// Stands in for the providers' own key checks: every test call is kept with its completion,
// which the test answers when it likes.
class ProviderConnectionTesterDouble final : public ProviderConnectionTesting,
                                             public ProviderConnectionTesterResolving {
public:
    struct Call {
        CloudSTTProvider provider;
        QString apiKey;
        std::function<void(ProviderConnectionTestResult)> completion;
    };
    ProviderConnectionTesting& tester(CloudSTTProvider provider) override
    {
        resolvedProvider = provider;
        return *this;
    }
    void testConnection(const QString& apiKey,
                        std::function<void(ProviderConnectionTestResult)> completion) override
    {
        calls.push_back({resolvedProvider, apiKey, std::move(completion)});
    }
    CloudSTTProvider resolvedProvider = CloudSTTProvider::deepgram;
    std::vector<Call> calls;
};

class RecordingWarmUpManager final : public ModelWarmUpManaging {
public:
    bool preloadModel(const QString& modelID, const QString& modelFilePath) override
    {
        preloads.push_back({modelID, modelFilePath});
        return true;
    }
    void unloadModel(const QString& modelID, std::function<void()> whenUnloaded = {}) override
    {
        unloads.push_back(modelID);
        if (whenUnloaded)
            whenUnloaded();
    }
    std::vector<std::pair<QString, QString>> preloads;
    std::vector<QString> unloads;
};

class RecordingAnalyticsTracker final : public AnalyticsTracking {
public:
    using AnalyticsTracking::capture;
    using AnalyticsTracking::identify;
    void optIn() override {}
    void optOut() override {}
    void capture(const QString& event, const std::optional<QVariantMap>& properties) override
    {
        events << event;
        eventProperties.push_back(properties.value_or(QVariantMap{}));
    }
    void identify(const QString& userId, const std::optional<QVariantMap>&) override
    {
        identifiedUsers << userId;
    }
    void reset() override
    {
        events << QStringLiteral("(reset)");
        eventProperties.push_back({});
    }
    QStringList events;
    std::vector<QVariantMap> eventProperties;
    QStringList identifiedUsers;
};

// Permissions: the statuses a Linux desktop never reports (undecided, silenced) are only
// reachable through these.
class ScreenRecordingPermissionDouble final : public ScreenRecordingPermissionControlling {
public:
    ScreenRecordingPermissionStatus currentStatus() override
    {
        ++readCount;
        return status;
    }
    bool requestAccess() override
    {
        ++requestCount;
        if (grantsOnRequest)
            status = ScreenRecordingPermissionStatus::authorized;
        return status == ScreenRecordingPermissionStatus::authorized;
    }
    ScreenRecordingPermissionStatus status = ScreenRecordingPermissionStatus::notDetermined;
    bool grantsOnRequest = false;
    int readCount = 0;
    int requestCount = 0;
};

// Answers every read on a later turn of the event loop: `notDetermined` until `decidesAfter`
// reads were made, then `decision`.
class MeetingLaunchPromptPresenterDouble final : public MeetingLaunchPromptPresenting {
public:
    void currentPromptAuthorizationStatus(
        std::function<void(MeetingNotificationPermissionStatus)> completion) override
    {
        ++readCount;
        const MeetingNotificationPermissionStatus status =
            readCount > decidesAfter ? decision : MeetingNotificationPermissionStatus::notDetermined;
        QTimer::singleShot(0, [completion = std::move(completion), status] { completion(status); });
    }
    void requestPromptAuthorizationIfNeeded() override { ++requestCount; }
    // Each prompt as "<kind>:<application identifier>", oldest first.
    void presentStartRecordingPrompt(const DetectedMeetingApp& app) override { record("start", app); }
    void presentNotifyOnlyNotification(const DetectedMeetingApp& app) override { record("running", app); }
    void presentStopAndSummarizePrompt(const DetectedMeetingApp& app) override { record("stop", app); }
    void presentAutoRecordingStartedNotification(const DetectedMeetingApp& app) override { record("started", app); }
    void record(const char* kind, const DetectedMeetingApp& app)
    {
        prompts << QString::fromLatin1(kind) + QLatin1Char(':') + app.applicationIdentifier;
    }
    QStringList prompts;
    int decidesAfter = 0;
    MeetingNotificationPermissionStatus decision = MeetingNotificationPermissionStatus::authorized;
    int readCount = 0;
    int requestCount = 0;
};

// Result handling, delivery, histories and lifecycle hooks.
// Keeps the requests and the result handler the controller installed, so that a test can
// answer a scheduled job with the result it chooses.
class ResultCapturingScheduler final : public TranscriptionJobScheduling {
public:
    void setTranscriptionResultHandler(ResultHandler value) override { handler = std::move(value); }
    void scheduleTranscriptionJob(const TranscriptionJobRequest& request) override
    {
        requests.push_back(request);
    }
    ResultHandler handler;
    std::vector<TranscriptionJobRequest> requests;
};

// The recording window as a log of what the controller asked of it, oldest first:
// "present:<style>:<phase>:<content>", "hide", "result:<style>:<text>".
class RecordingWindowPresenterRecorder final : public RecordingWindowPresenting {
public:
    void present(RecordingWindowStyle style, RecordingWindowPhase phase,
                 const RecordingLiveFeedbackState&, const RecordingWindowContent& content) override
    {
        static const char* phases[] = {"ready", "recording", "transcribing"};
        QString shown;
        if (const auto* dictation = std::get_if<RecordingWindowContent::Dictation>(&content.value))
            shown = QStringLiteral("dictation(%1)").arg(dictation->transcribedText.value_or("-"));
        else if (std::holds_alternative<RecordingWindowContent::Translation>(content.value))
            shown = QStringLiteral("translation");
        else
            shown = QStringLiteral("meeting");
        calls << QStringLiteral("present:%1:%2:%3")
                     .arg(toRawValue(style), QLatin1String(phases[static_cast<int>(phase)]), shown);
        visible = true;
    }
    void hide() override
    {
        calls << QStringLiteral("hide");
        visible = false;
    }
    void showTranscriptionResult(const QString& text, const QString& deliveryWay,
                                 RecordingWindowStyle style) override
    {
        resultDeliveryWays << deliveryWay;
        calls << QStringLiteral("result:%1:%2").arg(toRawValue(style), text);
        visible = true;
    }
    // Shown from the first present or result until the next hide, as a window would be;
    // `isPresentable` false plays a program without a recording window.
    bool isVisible() const override { return visible && isPresentable; }
    void setOnCloseRequested(std::function<void()> callback) override
    {
        onCloseRequested = std::move(callback);
    }
    void setOnStopRequested(std::function<void()> callback) override
    {
        onStopRequested = std::move(callback);
    }
    void setOnMeetingWindowToggleRequested(std::function<void()> callback) override
    {
        onMeetingWindowToggleRequested = std::move(callback);
    }
    void setOnVisibilityChanged(std::function<void(bool)>) override {}
    void setLiveTranslationWindowFontSize(double size) override { fontSize = size; }
    QString last() const { return calls.isEmpty() ? QString() : calls.last(); }
    QStringList calls;
    // The way-of-delivery sentence beside each shown result.
    QStringList resultDeliveryWays;
    bool visible = false;
    bool isPresentable = true;
    std::function<void()> onCloseRequested;
    std::function<void()> onStopRequested;
    std::function<void()> onMeetingWindowToggleRequested;
    std::optional<double> fontSize;
};

class ReadyNotificationRecorder final : public TranscriptionReadyNotificationPresenting {
public:
    void presentTranscriptionReadyNotification() override { ++count; }
    int count = 0;
};

// The real stores of the controller, over one settings document in a temporary home.
struct ControllerStores {
    explicit ControllerStores(const QString& configHome)
        : defaults(QDir(configHome).filePath(QStringLiteral("rezuror/defaults.json")))
    {
    }
    platform::JsonFileUserDefaults defaults;
    DefaultLocalStateRecoveryManager recovery{defaults};
    UserDefaultsHotkeySettingsStore hotkeyStore{defaults};
    UserDefaultsTranslationHotkeySettingsStore translationHotkeyStore{defaults};
    UserDefaultsRecordingModeSettingsStore recordingModeStore{defaults};
    UserDefaultsProcessingModeSettingsStore processingModeStore{defaults};
    UserDefaultsOnboardingChecklistProgressStore checklistStore{defaults};
    KnownHotkeyConflictChecker conflictChecker{KnownHotkeyConflictChecker::defaultKnownConflicts()};
    WhisperModelCatalogProvider catalog;
    AppSupportDownloadedModelStore modelStore;
    FileSystemModelAvailabilityChecker availabilityChecker;
    UserDefaultsActiveModelStore activeModelStore{defaults};
    RecordingWarmUpManager warmUp;
    RecordingAnalyticsTracker analytics;
    // Replaced by a test of the account actions.
    AuthSessionManaging* authManager = nullptr;
    NoOpAuthSessionManager noOpAuthManager;
    CountingSettingsOpener settingsOpener;
    RecordingCaptureRunner capture;
    // Start of dictation, live feedback and microphone routing. Devices are added to
    // `startAudioHardware`; while it has none, a unit-test run routes to "Test Microphone".
    platform::InMemoryAudioHardware startAudioHardware;
    SystemMicrophoneInputDeviceManager startDeviceManager{startAudioHardware};
    UserDefaultsMicrophoneInputSettingsStore startMicrophoneSettingsStore{defaults};
    UserDefaultsSilenceAutoStopSettingsStore silenceAutoStopSettingsStore{defaults};
    SessionRecorderDouble sessionRecorder;
    MicrophonePermissionDouble startMicrophonePermission;
    MicrophonePermissionAlertRecorder startMicrophoneAlerts;
    MicrophoneLevelTesterDouble startLevelTester;
    RecordingFeedbackMonitorDouble startRecorder;
    LatestDictationAudioStore startLatestAudio;
    FailureNotificationRecorder startFailureNotifications;
    UserDefaultsObservabilitySignalEventStore startSignalEventStore{defaults};
    SystemObservabilitySignalDateProvider startSignalDates;
    bool isSignalLoggingEnabled = true;
    PersistentObservabilitySignalLogger startSignalLogger{startSignalEventStore, startSignalDates,
                                                          [this] {
                                                              return isSignalLoggingEnabled;
                                                          }};
    // Stop and the transcription job hand-off. The coordinator's reports reach the
    // controller a test hands to the bridge, as in the program; no gateway session is set, so
    // a gateway utterance here always ends in its fallback.
    UserDefaultsDictationLanguageSettingsStore stopLanguageStore{defaults};
    GatewayTerminalBridge gatewayTerminalBridge;
    RealtimeDictationCoordinator stopRealtimeCoordinator{
        std::chrono::seconds(2),
        [this](const QUuid& id, const RealtimeDictationCoordinator::Terminal& terminal) {
            gatewayTerminalBridge.report(id, terminal);
        }};
    // Result handling, delivery, histories and lifecycle hooks. Delivery runs over the
    // in-memory desktop (pasteboard, synthesised paste, frontmost application, accessibility);
    // the clipboard history, event log and realtime switches live in the settings document,
    // the transcription history in a real SQLite file under the temporary home's data folder.
    ResultCapturingScheduler resultScheduler;
    RecordingWindowPresenterRecorder recordingWindow;
    platform::InMemoryPasteboard resultPasteboard;
    platform::InMemoryPasteKeystrokeSynthesizer resultKeystrokes;
    InMemorySmartInsertionDesktop resultDesktop;
    SystemTranscriptionOutputHandler resultOutput{resultPasteboard, resultKeystrokes,
                                                  resultDesktop.workspace.get()};
    ReadyNotificationRecorder readyNotifications;
    SystemForegroundAppContextProvider resultForeground{*resultDesktop.workspace};
    SystemAccessibilityPermissionController resultPermission{resultKeystrokes};
    UserDefaultsAccessibilityDependentSettingsStore accessibilitySettingsStore{defaults, true};
    RecordingAlertPresenter accessibilityAlerts;
    AccessibilityDependentSettingsModel accessibilitySettings{
        accessibilitySettingsStore, resultPermission, accessibilityAlerts, [] {
        }};
    SmartInsertionCoordinator smartInsertion{
        std::make_shared<SystemSmartInsertionTargetCaptor>(resultDesktop.client,
                                                           std::chrono::seconds(2)),
        std::make_shared<SystemSmartInsertionAtSpiSelectionReplacer>(resultDesktop.client,
                                                                  std::chrono::seconds(2))};
    UserDefaultsClipboardHistoryStore clipboardHistoryStore{defaults};
    UserDefaultsClipboardHistorySettingsStore clipboardHistorySettingsStore{defaults};
    ClipboardHistory clipboardHistory{clipboardHistoryStore, clipboardHistorySettingsStore};
    UserDefaultsDebugArtifactRetentionSettingsStore retentionStore{defaults};
    UserDefaultsDictationEventLogStore eventLogStore{defaults};
    SystemDictationEventLogDateProvider eventLogDates;
    DictationEventLog eventLog{eventLogStore, eventLogDates, [this] {
                                   return retentionStore.loadDebugArtifactRetentionEnabled();
                               }};
    SQLiteLocalStorageStore localStore;
    ProcSelfMemoryFootprintProvider memoryFootprint;
    UserDefaultsDictationRealtimeSettingsStore realtimeSettings{defaults, false};
    // The glossary and the writing style of the request context, in the settings document.
    UserDefaultsGlossaryTermsStore glossaryStore{defaults};
    UserDefaultsWritingStyleSettingsStore writingStyleStore{defaults};
    // Learning from corrections and the paste checklist; no watch unless a test sets one.
    UserDefaultsEditFeedbackSettingsStore editFeedbackSettingsStore{defaults};
    EditFeedbackObserving* editFeedbackObserver = nullptr;
    UserDefaultsPasteTestMatrixStore pasteTestMatrixStore{defaults};
    // Start-up services: audio retention, clipboard history and sequential paste, storage
    // footprint. The sequential paste registers on a desktop of its own, so that a test's
    // registrar only sees the controller's shortcuts.
    UserDefaultsAudioArtifactRetentionSettingsStore audioRetentionStore{defaults};
    UserDefaultsClipboardHistorySequentialPasteSettingsStore sequentialPasteSettings{defaults};
    UserDefaultsClipboardHistorySequentialPasteHotkeySettingsStore sequentialPasteHotkeySettings{
        defaults};
    platform::InMemoryGlobalHotKeys sequentialPasteDesktop;
    X11GlobalHotkeyRegistrar sequentialPasteRegistrar{sequentialPasteDesktop};
    ClipboardHistorySequentialPaste sequentialPaste{
        {clipboardHistory, sequentialPasteSettings, sequentialPasteHotkeySettings,
         sequentialPasteRegistrar, conflictChecker, resultOutput, resultPermission,
         accessibilityAlerts, [] {
         }}};
    DefaultLocalStorageFootprintService footprint{
        localStore,
        [this] {
            clipboardHistoryStore.saveClipboardHistoryEntries({});
            return true;
        },
        {}};
    std::vector<QString> openedFolders;
    // General preferences: the desktop takes every taskbar policy unless told otherwise, and
    // notes each it was asked for.
    UserDefaultsTaskbarPresentationPolicyStore taskbarPolicyStore{defaults};
    bool desktopAcceptsTaskbarPolicy = true;
    std::vector<TaskbarPresentationPolicy> appliedTaskbarPolicies;
    UserDefaultsSessionSilencePromptSettingsStore sessionSilencePromptStore{defaults};
    UserDefaultsAnalyticsConsentSettingsStore analyticsConsentStore{defaults};
    // Permissions.
    ScreenRecordingPermissionDouble screenRecordingPermission;
    MeetingLaunchPromptPresenterDouble meetingPrompts;
    // Meeting detection over applications the test launches and ends by hand; whether one of
    // them plays sound is the test's answer.
    platform::InMemoryWorkspaceApplicationEvents meetingApplications;
    WorkspaceMeetingAppDetector meetingDetector{meetingApplications, nullptr};
    UserDefaultsMeetingDetectionSettingsStore meetingDetectionSettingsStore{defaults};
    std::atomic<bool> meetingAppPlaysSound{false};
    std::atomic<int> meetingAudioQueries{0};
    UserDefaultsPermissionSetupWizardProgressStore wizardProgressStore{defaults};
    MicrophonePermissionAlertRecorder notificationAlerts;
    // Set by a test that wants recorder starts noted with their kind in `capture.calls`.
    DictationMenuController* controller = nullptr;
    // Processing mode, provider keys and models. Keys live in an in-memory keyring unless a
    // test points `providerKeyStore` elsewhere; the power source is read from a folder laid
    // out like the kernel's power-supply class.
    GuiThreadCountingKeyring modesKeyring;
    KeyringProviderAPIKeyStore modesProviderKeyStore{
        modesKeyring, defaults, KeyringProviderAPIKeyStore::defaultKeyringBaseService + ".test",
        KeyringProviderAPIKeyStore::legacyKeyringBaseService + ".test"};
    ProviderAPIKeyStoring* providerKeyStore = &modesProviderKeyStore;
    ProviderConnectionTesterDouble modesConnectionTester;
    // The testers the controller asks; a test may point this at the program's own.
    ProviderConnectionTesterResolving* connectionTesterResolver = &modesConnectionTester;
    UserDefaultsCloudSTTProviderSettingsStore modesProviderSettings{defaults};
    UserDefaultsCloudSTTModelSettingsStore modesModelSettings{defaults};
    UserDefaultsCloudFeatureSettingsStore modesCloudFeatureSettings{defaults};
    UserDefaultsModeModelSelectionSettingsStore modesSelectionSettings{defaults};
    UserDefaultsNotesBackendSettingsStore modesNotesBackendSettings{defaults};
    UserDefaultsModelWarmUpSettingsStore modesWarmUpSettings{defaults};
    URLSessionModelDownloader modesDownloader{catalog};
    QString powerSupplyRoot = QDir::temp().filePath(QStringLiteral("no-power-supply"));
    std::unique_ptr<SystemPowerSourceProvider> modesPowerSource;
    CPUInferenceBackendProvider modesInferenceBackend;
    // Translation: the key in an in-memory keyring, the provider over it (a development
    // build's environment when a test sets one), the setting in the settings document, the
    // translator (the program's own client when a test points it at a stand-in) and the
    // sessions a translation is saved to (none unless a test gives a store).
    GuiThreadCountingKeyring translationKeyring;
    KeyringTranslationAPIKeyStore translationKeyStore{
        translationKeyring, KeyringTranslationAPIKeyStore::defaultKeyringBaseService + ".test"};
    QHash<QString, QString> translationEnvironment;
    bool translationDevelopmentBuild = false;
    std::unique_ptr<DefaultTranscriptTranslationAPIKeyProvider> translationKeyProvider;
    UserDefaultsLiveTranslationSettingsStore liveTranslationSettingsStore{defaults};
    NoOpTranscriptTranslator noOpTranslator;
    TranscriptTranslating* translator = &noOpTranslator;
    SessionRecordingSummaryStoring* sessionStore = nullptr;
    std::chrono::milliseconds liveTranslationPreviewDebounce{600};

    DictationMenuController::Dependencies dependencies(GlobalHotkeyRegistering& registrar)
    {
        DictationMenuController::Dependencies d;
        d.userDefaults = &defaults;
        d.localStateRecoveryManager = &recovery;
        d.hotkeySettingsStore = &hotkeyStore;
        d.translationHotkeySettingsStore = &translationHotkeyStore;
        d.recordingModeSettingsStore = &recordingModeStore;
        d.processingModeSettingsStore = &processingModeStore;
        d.onboardingChecklistProgressStore = &checklistStore;
        d.hotkeyRegistrar = &registrar;
        d.hotkeyConflictChecker = &conflictChecker;
        d.modelCatalog = &catalog;
        d.downloadedModelStore = &modelStore;
        d.modelAvailabilityChecker = &availabilityChecker;
        d.activeModelStore = &activeModelStore;
        d.modelWarmUpManager = &warmUp;
        d.analyticsTracker = &analytics;
        d.authSessionManager = authManager ? authManager : &noOpAuthManager;
        d.appSettingsOpener = &settingsOpener;
        // Start of dictation, live feedback and microphone routing.
        startRecorder.log = &capture.calls;
        startRecorder.kindOfCapture = [this] {
            return controller && controller->activeCaptureKind()
                       ? RecordingCaptureRunner::name(*controller->activeCaptureKind())
                       : std::string("?");
        };
        d.recordingFeedbackMonitor = &startRecorder;
        d.microphoneInputDeviceManager = &startDeviceManager;
        sessionRecorder.log = &capture.calls;
        if (!d.sessionRecordingManager)
            d.sessionRecordingManager = &sessionRecorder;
        if (!d.meetingSessionChunkTranscriberFactory)
            d.meetingSessionChunkTranscriberFactory = [](const SessionChunkTranscriptionMode& mode) {
                return std::make_shared<SessionChunkTranscriberDouble>(mode);
            };
        d.microphoneInputSettingsStore = &startMicrophoneSettingsStore;
        d.microphonePermissionController = &startMicrophonePermission;
        d.microphonePermissionAlertPresenter = &startMicrophoneAlerts;
        d.microphoneLevelTester = &startLevelTester;
        d.silenceAutoStopSettingsStore = &silenceAutoStopSettingsStore;
        d.audioHardware = &startAudioHardware;
        if (!d.latestDictationAudioStore)
            d.latestDictationAudioStore = &startLatestAudio;
        if (!d.transcriptionFailureNotificationPresenter)
            d.transcriptionFailureNotificationPresenter = &startFailureNotifications;
        if (!d.observabilitySignalLogger)
            d.observabilitySignalLogger = &startSignalLogger;
        // Stop and the transcription job hand-off.
        if (!d.dictationLanguageSettingsStore)
            d.dictationLanguageSettingsStore = &stopLanguageStore;
        if (!d.realtimeDictationCoordinator)
            d.realtimeDictationCoordinator = &stopRealtimeCoordinator;
        // Result handling, delivery, histories and lifecycle hooks.
        if (!d.transcriptionJobScheduler)
            d.transcriptionJobScheduler = &resultScheduler;
        d.recordingWindowPresenter = &recordingWindow;
        d.transcriptionOutputHandler = &resultOutput;
        d.smartInsertionCoordinator = &smartInsertion;
        d.transcriptionReadyNotificationPresenter = &readyNotifications;
        d.foregroundAppContextProvider = &resultForeground;
        d.accessibilityPermissionController = &resultPermission;
        d.accessibilityDependentSettingsModel = &accessibilitySettings;
        d.clipboardHistory = &clipboardHistory;
        d.dictationEventLog = &eventLog;
        d.debugArtifactRetentionSettingsStore = &retentionStore;
        d.localStorageStore = &localStore;
        d.memoryFootprintProvider = &memoryFootprint;
        d.realtimeSettingsStore = &realtimeSettings;
        d.glossaryTermsStore = &glossaryStore;
        d.writingStyleSettingsStore = &writingStyleStore;
        d.editFeedbackSettingsStore = &editFeedbackSettingsStore;
        d.editFeedbackObserver = editFeedbackObserver;
        d.pasteTestMatrixStore = &pasteTestMatrixStore;
        // Processing mode, provider keys and models.
        d.providerAPIKeyStore = providerKeyStore;
        d.providerConnectionTesterResolver = connectionTesterResolver;
        d.cloudSTTProviderSettingsStore = &modesProviderSettings;
        d.cloudSTTModelSettingsStore = &modesModelSettings;
        d.cloudFeatureSettingsStore = &modesCloudFeatureSettings;
        d.modeModelSelectionSettingsStore = &modesSelectionSettings;
        d.notesBackendSettingsStore = &modesNotesBackendSettings;
        d.modelDownloader = &modesDownloader;
        d.modelWarmUpSettingsStore = &modesWarmUpSettings;
        modesPowerSource = std::make_unique<SystemPowerSourceProvider>(powerSupplyRoot);
        d.powerSourceProvider = modesPowerSource.get();
        d.inferenceBackendProvider = &modesInferenceBackend;
        // Start-up services: audio retention, clipboard history and sequential paste, storage
        // footprint.
        d.audioArtifactRetentionSettingsStore = &audioRetentionStore;
        d.applicationSupportRoot =
            QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                .filePath(QStringLiteral("rezuror"));
        d.clipboardHistorySequentialPaste = &sequentialPaste;
        d.localStorageFootprintSummarizer = &footprint;
        d.localStorageFootprintActionPerformer = &footprint;
        d.openFolder = [this](const QString& folder) {
            openedFolders.push_back(folder);
        };
        // General preferences.
        d.taskbarPresentationPolicyStore = &taskbarPolicyStore;
        d.taskbarPresentationPolicyApplicator = [this](TaskbarPresentationPolicy policy) {
            appliedTaskbarPolicies.push_back(policy);
            return desktopAcceptsTaskbarPolicy;
        };
        d.sessionSilencePromptSettingsStore = &sessionSilencePromptStore;
        d.analyticsConsentSettingsStore = &analyticsConsentStore;
        translationKeyProvider = std::make_unique<DefaultTranscriptTranslationAPIKeyProvider>(
            translationKeyStore, translationEnvironment, translationDevelopmentBuild, QString());
        d.translationAPIKeyStore = &translationKeyStore;
        d.transcriptTranslationAPIKeyProvider = translationKeyProvider.get();
        d.liveTranslationPreviewTranslator = translator;
        d.liveTranslationSettingsStore = &liveTranslationSettingsStore;
        d.sessionRecordingStore = sessionStore;
        d.liveTranslationPreviewDebounceDuration = liveTranslationPreviewDebounce;
        // Permissions.
        d.applicationInformation = {QStringLiteral("com.rezuror.app.test"),
                                    QStringLiteral("1.2.3"), QStringLiteral("45")};
        d.screenRecordingPermissionController = &screenRecordingPermission;
        d.meetingLaunchPromptPresenter = &meetingPrompts;
        d.meetingAppDetector = &meetingDetector;
        d.meetingDetectionSettingsStore = &meetingDetectionSettingsStore;
        d.workspaceApplications = &meetingApplications;
        d.workspace = resultDesktop.workspace.get();
        d.meetingAudioActivityProbe = [this](const QSet<QString>& identifiers) -> std::optional<QString> {
            ++meetingAudioQueries;
            return meetingAppPlaysSound && !identifiers.isEmpty() ? std::optional(*identifiers.begin()) : std::nullopt;
        };
        d.meetingAudioActivityPollInterval = std::chrono::milliseconds(40);
        d.meetingAudioActivityConfirmationDelay = std::chrono::milliseconds(20);
        d.permissionSetupWizardProgressStore = &wizardProgressStore;
        d.meetingNotificationPermissionAlertPresenter = &notificationAlerts;
        d.isRunningUnitTests = true;
        return d;
    }
};

// Starts a dictation the way the menu does and waits until it records.
inline void startDictationFromMenu(DictationMenuController& controller)
{
    controller.toggleDictationFromMenu();
    ASSERT_TRUE(waitUntil([&] {
        return controller.menuState().recordingState == DictationRecordingState::recording;
    }));
}

// Plays a level of speech into the running dictation and stops it with a job to schedule.
inline void stopDictationWithSpeech(DictationMenuController& controller, ControllerStores& stores)
{
    ASSERT_TRUE(stores.startRecorder.onSample);
    stores.startRecorder.onSample({0.4, 0.6});
    ASSERT_TRUE(waitUntil([&] { return controller.liveFeedback().elapsedSeconds > 0; }));
    ASSERT_TRUE(controller.stopDictation(true, false, false));
}

} // namespace rezuror::test
