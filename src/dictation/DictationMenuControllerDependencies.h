#pragma once

#include "app/TaskbarPresentationPolicy.h"
#include "cloud/CloudSTTModel.h"
#include "cloud/CloudSTTProvider.h"
#include "cloud/LiveCloudTranscriptionPipeline.h"
#include "dictation/MeetingSystemAudioStreaming.h"
#include "models/SessionChunkTranscriptionMode.h"
#include "translation/TranslationAPIKeyPresence.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace rezuror {

namespace platform {
class AudioHardware;
class UserDefaults;
class Workspace;
class WorkspaceApplicationEvents;
} // namespace platform
class AccessibilityDependentSettingsModel;
class AccessibilityPermissionControlling;
class ActiveModelStoring;
class AgentSessionStoring;
class AgentSessionWorkspaceManaging;
class AnalyticsConsentSettingsStoring;
class AnalyticsTracking;
class AppContextAtSpiReading;
class AppContextProviding;
class AppSettingsWindowOpening;
class AudioArtifactRetentionSettingsStoring;
class AuthSessionManaging;
class CLIAgentSettingsStoring;
class CLIAppRuleStoring;
class ClipboardHistory;
class ClipboardHistorySequentialPaste;
class CloudFeatureSettingsStoring;
class CloudSTTModelSettingsStoring;
class CloudSTTProviderSettingsStoring;
class DebugArtifactRetentionSettingsStoring;
class DictationEventLog;
class DictationLanguageSettingsStoring;
class DictationModelCatalogProviding;
class DictationRealtimeSettingsStoring;
class DictationV2ShadowSession;
class DownloadedModelStoring;
class EditFeedbackObserving;
class EditFeedbackSettingsStoring;
class ForegroundAppContextProviding;
class GlobalHotkeyRegistering;
class GlossaryTermsStoring;
class HotkeyConflictChecking;
class HotkeySettingsStoring;
class InferenceBackendProviding;
class LatestDictationAudioStore;
class LiveTranslationSettingsStoring;
class LocalStateRecovering;
class LocalStorageFootprintActionPerforming;
class LocalStorageFootprintSummarizing;
class LocalStorageWriting;
class MeetingAppDetecting;
class MeetingCaptureSettingsStoring;
class MeetingDetectionSettingsStoring;
class MeetingLaunchPromptPresenting;
class MeetingSessionCoordinator;
class MeetingSessionJournal;
class PendingSessionSummaries;
class MeetingSessionRecovery;
class MeetingWindowSettingsStoring;
class MemoryFootprintProviding;
class MicrophoneInputDeviceManaging;
class MicrophoneInputSettingsStoring;
class MicrophoneLevelTesting;
class MicrophonePermissionAlertPresenting;
class MicrophonePermissionControlling;
class ModeModelSelectionSettingsStoring;
class ModelAvailabilityChecking;
class ModelDownloading;
class ModelWarmUpManaging;
class ModelWarmUpSettingsStoring;
class NotesBackendSettingsStoring;
class ObservabilitySignalLogging;
class OnboardingChecklistProgressStoring;
class PasteTestMatrixStoring;
class PermissionSetupWizardProgressStoring;
class PowerSourceProviding;
class ProcessingModeSettingsStoring;
class ProviderAPIKeyStoring;
class ProviderConnectionTesterResolving;
class RealtimeDictationCoordinator;
class RecordingFeedbackMonitoring;
class RecordingModeSettingsStoring;
class RecordingWindowPresenting;
class ScreenRecordingPermissionControlling;
class SessionChunkTranscribing;
class SessionRecordingManaging;
class SessionRecordingSummaryStoring;
class SessionSilencePromptSettingsStoring;
class SessionSummarizing;
class SilenceAutoStopSettingsStoring;
class AtSpiFieldInsertion;
class AtSpiFieldInsertionWorker;
class SmartInsertionCoordinator;
class SystemSettingsOpening;
class TaskbarPresentationPolicyStoring;
class TranscriptTranslating;
class TranscriptTranslationAPIKeyProviding;
class TranscriptionFailureNotificationPresenting;
class TranscriptionJobScheduling;
class TranscriptionOutputHandling;
class TranscriptionReadyNotificationPresenting;
class TranslationAPIKeyStoring;
class TranslationHotkeySettingsStoring;
class WritingStyleSettingsStoring;

// The collaborators of DictationMenuController. Every pointer must outlive the controller and
// must be set, unless its comment says what its absence means.
struct DictationMenuControllerDependencies {
    platform::UserDefaults* userDefaults = nullptr; // keys read as raw values at start
    LocalStateRecovering* localStateRecoveryManager = nullptr;
    HotkeySettingsStoring* hotkeySettingsStore = nullptr;
    TranslationHotkeySettingsStoring* translationHotkeySettingsStore = nullptr;
    RecordingModeSettingsStoring* recordingModeSettingsStore = nullptr;
    ProcessingModeSettingsStoring* processingModeSettingsStore = nullptr;
    OnboardingChecklistProgressStoring* onboardingChecklistProgressStore = nullptr;
    GlobalHotkeyRegistering* hotkeyRegistrar = nullptr;
    HotkeyConflictChecking* hotkeyConflictChecker = nullptr;
    DictationModelCatalogProviding* modelCatalog = nullptr;
    DownloadedModelStoring* downloadedModelStore = nullptr;
    ModelAvailabilityChecking* modelAvailabilityChecker = nullptr;
    ActiveModelStoring* activeModelStore = nullptr;
    ModelWarmUpManaging* modelWarmUpManager = nullptr;
    AnalyticsTracking* analyticsTracker = nullptr;
    AppSettingsWindowOpening* appSettingsOpener = nullptr;
    // Stop and the transcription job hand-off.
    // Holds the committed recording between the recorder's stop and its hand-over.
    LatestDictationAudioStore* latestDictationAudioStore = nullptr;
    RealtimeDictationCoordinator* realtimeDictationCoordinator = nullptr;
    DictationLanguageSettingsStoring* dictationLanguageSettingsStore = nullptr;
    // Result handling, delivery, histories and lifecycle hooks.
    TranscriptionJobScheduling* transcriptionJobScheduler = nullptr;
    RecordingWindowPresenting* recordingWindowPresenter = nullptr;
    TranscriptionOutputHandling* transcriptionOutputHandler = nullptr;
    SmartInsertionCoordinator* smartInsertionCoordinator = nullptr;
    // Only on a Wayland session, where no paste keys reach another client: the text goes into
    // the field captured at the press through the accessibility bus, else stays on the
    // clipboard with a notification.
    AtSpiFieldInsertion* fieldInsertion = nullptr;
    // The same capture and insertion, asked of the target off the GUI thread; set with it.
    AtSpiFieldInsertionWorker* fieldInsertionWorker = nullptr;
    // Whether the clipboard holds what the program writes for other programs while none of
    // its windows has the focus, so that a notice may send the user there.
    bool clipboardServedWithoutFocus = false;
    TranscriptionReadyNotificationPresenting* transcriptionReadyNotificationPresenter = nullptr;
    TranscriptionFailureNotificationPresenting* transcriptionFailureNotificationPresenter = nullptr;
    ForegroundAppContextProviding* foregroundAppContextProvider = nullptr;
    AccessibilityPermissionControlling* accessibilityPermissionController = nullptr;
    // The auto-paste switch as it applies (off while the process is not trusted).
    AccessibilityDependentSettingsModel* accessibilityDependentSettingsModel = nullptr;
    ClipboardHistory* clipboardHistory = nullptr;
    DictationEventLog* dictationEventLog = nullptr;
    // Gates the event log's entries and the transcription history rows.
    DebugArtifactRetentionSettingsStoring* debugArtifactRetentionSettingsStore = nullptr;
    LocalStorageWriting* localStorageStore = nullptr;
    ObservabilitySignalLogging* observabilitySignalLogger = nullptr;
    MemoryFootprintProviding* memoryFootprintProvider = nullptr;
    // The realtime switches and smart-insertion allow-lists, read at every delivery.
    DictationRealtimeSettingsStoring* realtimeSettingsStore = nullptr;
    // Realtime gateway: the session a gateway-enabled utterance is mirrored to (none:
    // nothing is ever prepared), and the application context sent with its prepare.
    std::shared_ptr<DictationV2ShadowSession> dictationV2ShadowSession;
    AppContextProviding* appContextProvider = nullptr;
    // Start of dictation, live feedback and microphone routing.
    RecordingFeedbackMonitoring* recordingFeedbackMonitor = nullptr;
    MicrophoneInputDeviceManaging* microphoneInputDeviceManager = nullptr;
    MicrophoneInputSettingsStoring* microphoneInputSettingsStore = nullptr;
    MicrophonePermissionControlling* microphonePermissionController = nullptr;
    MicrophonePermissionAlertPresenting* microphonePermissionAlertPresenter = nullptr;
    MicrophoneLevelTesting* microphoneLevelTester = nullptr;
    SilenceAutoStopSettingsStoring* silenceAutoStopSettingsStore = nullptr;
    // Opens the desktop's microphone privacy settings from the permission alert.
    SystemSettingsOpening* systemSettingsOpener = nullptr;
    // Meeting capture: the recorder, the live session it feeds, and the capture settings.
    SessionRecordingManaging* sessionRecordingManager = nullptr;
    MeetingSessionCoordinator* meetingSessionCoordinator = nullptr;
    // What a recording meeting has produced so far, for the next start after a crash.
    MeetingSessionJournal* meetingSessionJournal = nullptr;
    // Stores at start what an earlier run left unfinished (a killed meeting, lost notes).
    MeetingSessionRecovery* meetingSessionRecovery = nullptr;
    // A finished session no write took (a full disk) is tried again this often.
    std::chrono::milliseconds unsavedSessionRetryInterval{std::chrono::seconds(15)};
    MeetingCaptureSettingsStoring* meetingCaptureSettingsStore = nullptr;
    MeetingWindowSettingsStoring* meetingWindowSettingsStore = nullptr;
    // Finishing a meeting: the summariser (blocking: it runs on a worker thread) and the
    // meeting-summary switch, with the stored sessions below; and the chunk transcriber
    // made anew for every session in the engine the meeting selection names. Without a
    // factory no session can start.
    SessionSummarizing* sessionSummarizer = nullptr;
    CLIAppRuleStoring* cliAppRuleStore = nullptr;
    // The stored sessions whose summary has not landed: a kill or a quit cut it off.
    PendingSessionSummaries* pendingSessionSummaries = nullptr;
    std::function<std::shared_ptr<SessionChunkTranscribing>(const SessionChunkTranscriptionMode&)>
        meetingSessionChunkTranscriberFactory;
    // Builds the live stream of a cloud meeting's system audio (speakers told apart) from
    // the provider, model, key and the update handler, which the stream may call from any
    // thread. Empty: the system audio is transcribed in chunks.
    std::function<std::expected<std::shared_ptr<MeetingSystemAudioStreaming>, LivePipelineError>(
        CloudSTTProvider, CloudSTTModel, const QString&, LiveTranscriptionUpdateHandler)>
        meetingSystemAudioStreamingPipelineFactory;
    // The hardware whose device changes re-route the microphone (outside unit-test runs).
    platform::AudioHardware* audioHardware = nullptr;
    // How long a result text stays in the recording window.
    std::chrono::milliseconds transcriptionResultDisplayDuration{6000};
    // Hardware changes closer together than this give one microphone refresh.
    std::chrono::milliseconds microphoneHardwareRefreshDebounce{200};
    // Processing mode, provider keys and models.
    // Read on a worker thread as well as on this one.
    ProviderAPIKeyStoring* providerAPIKeyStore = nullptr;
    // The start's read of every provider's key from the store above, begun before the
    // controller is built so that the keyring's round trips overlap the rest of the start;
    // the controller takes it (waiting if need be) where it would read the keys itself. Empty:
    // the controller reads them itself.
    std::function<std::map<CloudSTTProvider, std::optional<QString>>()> providerAPIKeysAtStart;
    // Builds the live cloud stream of one utterance from the provider, model, key,
    // source language code, key terms and the update handler, which the stream may call
    // from any thread. Empty: no utterance streams live.
    std::function<std::expected<std::shared_ptr<LiveCloudTranscribing>, LivePipelineError>(
        CloudSTTProvider, CloudSTTModel, const QString&, const std::optional<QString>&,
        const QStringList&, LiveTranscriptionUpdateHandler)>
        liveCloudTranscriptionPipelineFactory;
    // How long a stopped utterance waits for its live stream's final text.
    std::chrono::milliseconds realtimeFinalizationDeadline{2000};
    // The providers' key checks; without them a key test reports that it is not available.
    ProviderConnectionTesterResolving* providerConnectionTesterResolver = nullptr;
    CloudSTTProviderSettingsStoring* cloudSTTProviderSettingsStore = nullptr;
    CloudSTTModelSettingsStoring* cloudSTTModelSettingsStore = nullptr;
    CloudFeatureSettingsStoring* cloudFeatureSettingsStore = nullptr;
    ModeModelSelectionSettingsStoring* modeModelSelectionSettingsStore = nullptr;
    NotesBackendSettingsStoring* notesBackendSettingsStore = nullptr;
    ModelDownloading* modelDownloader = nullptr;
    ModelWarmUpSettingsStoring* modelWarmUpSettingsStore = nullptr;
    PowerSourceProviding* powerSourceProvider = nullptr;
    InferenceBackendProviding* inferenceBackendProvider = nullptr;
    // The clock of the download speed; empty: the steady clock.
    std::function<std::chrono::steady_clock::time_point()> modelDownloadClock;
    // Reads the selection of the focused field for the request context; none: no snippet.
    AppContextAtSpiReading* appContextAtSpiReader = nullptr;
    int selectedTextSnippetCharacterLimit = 500;
    // The glossary (manual terms; the learned entries too when the store keeps them) and
    // the writing-style profiles and rules of the request context. None: no glossary,
    // no writing style.
    GlossaryTermsStoring* glossaryTermsStore = nullptr;
    WritingStyleSettingsStoring* writingStyleSettingsStore = nullptr;
    // Learning from corrections: its switch, and the watch of an inserted text after a
    // smart delivery. Without an observer nothing is watched.
    EditFeedbackSettingsStoring* editFeedbackSettingsStore = nullptr;
    EditFeedbackObserving* editFeedbackObserver = nullptr;
    // The checklist of applications where pasting was confirmed by hand.
    PasteTestMatrixStoring* pasteTestMatrixStore = nullptr;
    // Start-up services: audio retention, clipboard history and sequential paste, storage
    // footprint.
    AudioArtifactRetentionSettingsStoring* audioArtifactRetentionSettingsStore = nullptr;
    // The channel's Application Support root; none when the user has no data folder (then
    // no recording is kept).
    std::optional<QString> applicationSupportRoot;
    // Over `clipboardHistory`; owns the sequential-paste shortcut.
    ClipboardHistorySequentialPaste* clipboardHistorySequentialPaste = nullptr;
    LocalStorageFootprintSummarizing* localStorageFootprintSummarizer = nullptr;
    LocalStorageFootprintActionPerforming* localStorageFootprintActionPerformer = nullptr;
    // Shows a folder in the desktop's file manager.
    std::function<void(const QString& folder)> openFolder;
    // Account sign-in: the one session manager of the program, and whether it is the
    // hosted backend's (only then does the main window gate on signing in).
    AuthSessionManaging* authSessionManager = nullptr;
    bool requiresAuthGate = false;
    // General preferences: the taskbar policy and its applicator, which answers
    // whether the desktop took the policy (empty: it never does); the session silence
    // prompt; the analytics consent, which the controller publishes and changes.
    TaskbarPresentationPolicyStoring* taskbarPresentationPolicyStore = nullptr;
    std::function<bool(TaskbarPresentationPolicy)> taskbarPresentationPolicyApplicator;
    SessionSilencePromptSettingsStoring* sessionSilencePromptSettingsStore = nullptr;
    AnalyticsConsentSettingsStoring* analyticsConsentSettingsStore = nullptr;
    // Onboarding presets: the command-line agent settings they read and write (read afresh
    // for every snapshot). None: the agent row keeps the defaults and writes nothing.
    CLIAgentSettingsStoring* cliAgentSettingsStore = nullptr;
    // Translation: the saved key, the key every translation uses now (the saved one, or a
    // development build's fallback), the translator of the live preview and of the key
    // test, the live-translation setting, and the sessions a translation is saved to.
    TranslationAPIKeyStoring* translationAPIKeyStore = nullptr;
    TranscriptTranslationAPIKeyProviding* transcriptTranslationAPIKeyProvider = nullptr;
    // The start's read of the translation key's presence from the two above, begun with the
    // providers' keys (in the same pass) and for the same reason; the controller takes it
    // (waiting if need be) where it would read the keyring itself. Empty: the controller reads
    // it itself.
    std::function<TranslationAPIKeyPresence()> translationAPIKeyPresenceAtStart;
    TranscriptTranslating* liveTranslationPreviewTranslator = nullptr;
    LiveTranslationSettingsStoring* liveTranslationSettingsStore = nullptr;
    SessionRecordingSummaryStoring* sessionRecordingStore = nullptr;
    // Stored sessions: the agent sessions linked to them and their workspace folders, which
    // are shown in the file manager (`openFolder`) only from inside the workspaces root.
    AgentSessionStoring* agentSessionStore = nullptr;
    AgentSessionWorkspaceManaging* agentSessionWorkspaceManager = nullptr;
    std::optional<QString> agentWorkspacesRoot;
    // The pause before each preview request, so that a burst of finished segments costs
    // one request each and the service is never flooded.
    std::chrono::milliseconds liveTranslationPreviewDebounceDuration{600};
    // Diagnostics: what the support report names the program by; a missing value is
    // reported as "Unknown".
    struct ApplicationInformation {
        std::optional<QString> identifier;
        std::optional<QString> shortVersion;
        std::optional<QString> build;
    } applicationInformation;
    // Permissions. Without the screen-recording controller or the prompt presenter the
    // statuses keep their first values.
    ScreenRecordingPermissionControlling* screenRecordingPermissionController = nullptr;
    MeetingLaunchPromptPresenting* meetingLaunchPromptPresenter = nullptr;
    PermissionSetupWizardProgressStoring* permissionSetupWizardProgressStore = nullptr;
    // The two-button alert of a notification decision that needs the user.
    MicrophonePermissionAlertPresenting* meetingNotificationPermissionAlertPresenter = nullptr;
    // How long a notification request waits for the decision, and how often it looks.
    std::chrono::milliseconds notificationPermissionPollDuration{20000};
    std::chrono::milliseconds notificationPermissionPollInterval{350};
    // Meeting detection: the detector and its preferences; the desktop's running
    // applications (a detected application runs while one of its processes does) and the
    // frontmost one; and whether one of a set of applications plays sound now, a blocking
    // question asked on a worker thread (empty: none ever does).
    MeetingAppDetecting* meetingAppDetector = nullptr;
    MeetingDetectionSettingsStoring* meetingDetectionSettingsStore = nullptr;
    platform::WorkspaceApplicationEvents* workspaceApplications = nullptr;
    platform::Workspace* workspace = nullptr;
    std::function<std::optional<QString>(const QSet<QString>&)> meetingAudioActivityProbe;
    // The audio wait looks this often, and confirms a sound this long after hearing it.
    std::chrono::milliseconds meetingAudioActivityPollInterval{1000};
    std::chrono::milliseconds meetingAudioActivityConfirmationDelay{600};
    // A unit-test run prompts for a model download at once instead of on the next turn
    // of the event loop. The environment variable "XCTestConfigurationFilePath" also
    // switches it on.
    bool isRunningUnitTests = false;
};

} // namespace rezuror
