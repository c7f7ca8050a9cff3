#pragma once

#include "cloud/CloudProviderEndpoints.h"
#include "dictation/DictationMenuController.h"
#include "platform/websession/WebAuthenticationSession.h"
#include "translation/TranslationAPIKeyPresence.h"
#include "ui/CompositionChoices.h"

#include <QFuture>
#include <QHash>
#include <QObject>

#include <QProcessEnvironment>

#include <memory>
#include <optional>

namespace rezuror::platform {
class Accessibility;
class AudioHardware;
class NetworkSession;
class GlobalHotKeys;
class DesktopPortalGlobalShortcuts;
class KeyringStore;
class NotificationCenter;
class PasteKeystrokeSynthesizer;
class Pasteboard;
class UserDefaults;
class Workspace;
class WorkspaceApplicationEvents;
class FrontmostApplicationWatch;
} // namespace rezuror::platform

namespace rezuror {

class AnalyticsClient;
class ApplicationActivating;
class AnalyticsTracking;
class AuthSessionManaging;
class SupabaseAuthClient;
class SupabaseAuthSessionManager;
class AccessibilityDependentSettingsModel;
class ClipboardHistorySequentialPaste;
class ProviderConnectionTesterResolving;
class AppContextAtSpiReading;
class DictationEventLog;
class HeuristicMeetingSpeakerDiarizer;
class WhisperSessionChunkTranscriber;
class SystemSessionAudioCapture;
class PulseAudioSinkInputSystemAudioCapture;
class UserDefaultsMeetingSpeakerSettingsStore;
class UserDefaultsMeetingCaptureSettingsStore;
class UserDefaultsMeetingWindowSettingsStore;
class SessionRecordingManager;
class FileSystemSessionNotesDraftStore;
class MeetingSessionCoordinator;
class MeetingSessionJournal;
class PendingSessionSummaries;
class MeetingSessionRecovery;
class RealtimeDictationCoordinator;
class GatewayTerminalBridge;
class AuthSessionDictationV2AccessTokenProvider;
class DictationV2ShadowSession;
class RecordingWindowPresenting;
class UserDefaultsRecordingWindowAnchorStore;
class SystemAccessibilityPermissionAlertPresenter;
class UserDefaultsDictationRealtimeSettingsStore;
class UserDefaultsSilenceAutoStopSettingsStore;
class UserDefaultsSessionSilencePromptSettingsStore;
class AppSettingsWindowOpening;
class AppSupportDownloadedModelStore;
class CPUInferenceBackendProvider;
class X11GlobalHotkeyRegistrar;
class DesktopPortalGlobalHotkeyRegistrar;
class GlobalHotkeyRegistering;
class CLIAgentDetecting;
class CLIAgentSettingsStoring;
class CLIAppRuleStoring;
class CLIAgentProbeTesting;
class UserDefaultsGlossaryTermsStore;
class UserDefaultsWritingStyleSettingsStore;
class ClipboardHistory;
class CloudSpeechToTextTranscriberResolving;
class DefaultLocalStateRecoveryManager;
class DefaultLocalStorageFootprintService;
class DeterministicSemanticTranscriptCleaner;
class FileDataModelWarmUpManager;
class WhisperModelAvailabilityChecker;
class KnownHotkeyConflictChecker;
class DictationRecordingSamples;
class LatestDictationAudioStore;
class PersistentObservabilitySignalLogger;
class ProviderAPIKeyStoring;
class SQLiteLocalStorageStore;
class SmartInsertionAtSpiClient;
class EditFeedbackObserving;
class UserDefaultsEditFeedbackSettingsStore;
class SmartInsertionCoordinator;
class SystemAccessibilityPermissionController;
class SystemMeetingLaunchPromptPresenter;
class MeetingAppDetecting;
class UserDefaultsMeetingDetectionSettingsStore;
class SystemScreenRecordingPermissionController;
class UserDefaultsPermissionSetupWizardProgressStore;
class SystemAppContextClock;
class SystemAppContextProvider;
class SystemDictationEventLogDateProvider;
class SystemExternalCommandExecutor;
class SystemForegroundAppContextProvider;
class SystemMicrophoneInputDeviceManager;
class SystemMicrophoneLevelTester;
class SystemMicrophonePermissionAlertPresenter;
class SystemMicrophonePermissionController;
class SystemObservabilitySignalDateProvider;
class SystemPowerSourceProvider;
class SystemRecordingFeedbackMonitor;
class SystemSelectedTextContextProvider;
class SystemSettingsOpener;
class SystemTranscriptionFailureNotificationPresenter;
class SystemTranscriptionJobScheduler;
class SystemTranscriptionOutputHandler;
class SystemTranscriptionReadyNotificationPresenter;
class ProcSelfMemoryFootprintProvider;
class TranscriptTranslating;
class TranslationAPIKeyStoring;
class UserDefaultsLiveTranslationSettingsStore;
class TranscriptTranslationAPIKeyProviding;
class URLSessionModelDownloader;
class UserDefaultsAccessibilityDependentSettingsStore;
class UserDefaultsActiveModelStore;
class UserDefaultsAnalyticsConsentSettingsStore;
class UserDefaultsAudioArtifactRetentionSettingsStore;
class UserDefaultsClipboardHistorySequentialPasteHotkeySettingsStore;
class UserDefaultsClipboardHistorySequentialPasteSettingsStore;
class AgentSessionWorkspaceLatestTranscriptSyncer;
class CLISessionSummarizer;
class FileSystemAgentSessionWorkspaceManager;
class FileSystemSessionSummaryAgentWorkspaceManager;
class SQLiteAgentSessionStore;
class SQLiteSessionRecordingSummaryStore;
class UserDefaultsClipboardHistorySettingsStore;
class UserDefaultsClipboardHistoryStore;
class UserDefaultsCloudFeatureSettingsStore;
class UserDefaultsCloudSTTModelSettingsStore;
class UserDefaultsCloudSTTProviderSettingsStore;
class UserDefaultsDebugArtifactRetentionSettingsStore;
class UserDefaultsDictationEventLogStore;
class UserDefaultsDictationLanguageSettingsStore;
class UserDefaultsTaskbarPresentationPolicyStore;
class UserDefaultsHotkeySettingsStore;
class UserDefaultsMicrophoneInputSettingsStore;
class UserDefaultsModeModelSelectionSettingsStore;
class UserDefaultsModelWarmUpSettingsStore;
class UserDefaultsNotesBackendSettingsStore;
class ObservabilitySignalEventStoring;
class UserDefaultsOnboardingChecklistProgressStore;
class UserDefaultsPasteTestMatrixStore;
class UserDefaultsProcessingModeSettingsStore;
class UserDefaultsRecordingModeSettingsStore;
class UserDefaultsTranslationHotkeySettingsStore;
class WhisperContextCache;
class WhisperCppModelTranscriber;
class WhisperModelCatalogProvider;
class LocalTranscriptionSignalLogging;
class SemanticTranscriptCleaning;
class ExternalCommandExecuting;

// The desktop facilities the services sit on. `system()` gives the Linux backends (PulseAudio,
// the X11 clipboard, XTest, EWMH, the notification service, AT-SPI, the Secret Service); tests may
// hand in the in-memory ones. None of them connects to anything until first used.
class AtSpiFieldInsertion;
class AtSpiFieldInsertionWorker;

struct PlatformServices {
    std::shared_ptr<platform::AudioHardware> audioHardware;
    std::shared_ptr<platform::Pasteboard> pasteboard;
    std::shared_ptr<platform::PasteKeystrokeSynthesizer> keystrokes;
    std::shared_ptr<platform::Workspace> workspace;
    // Applications launching, coming to the front and ending (EWMH under X11, /proc alone under
    // a Wayland compositor). None: no meeting application is ever detected.
    std::shared_ptr<platform::WorkspaceApplicationEvents> workspaceApplications;
    // The frontmost application kept between the desktop's announcements of its changes,
    // for the views that show it (EWMH under X11; it listens from the start). None: they ask
    // the workspace.
    std::shared_ptr<platform::FrontmostApplicationWatch> frontmostApplicationWatch;
    std::shared_ptr<platform::NotificationCenter> notificationCenter;
    std::shared_ptr<platform::Accessibility> accessibility;
    std::shared_ptr<platform::KeyringStore> keychain;
    // Only on a Wayland session: the dictated text goes into the field captured at the press
    // through the accessibility bus. None: the clipboard and the paste keys.
    std::shared_ptr<AtSpiFieldInsertion> fieldInsertion;
    std::shared_ptr<AtSpiFieldInsertionWorker> fieldInsertionWorker; // set with fieldInsertion

    static PlatformServices system();
    // The clipboard the program owns on the desktop `environment` describes: on a Wayland
    // session whose compositor offers the data-control protocol, through it (no focus needed);
    // else the toolkit's, with the X11 selections served by our own owner where the program
    // runs on X11, or on Wayland beside Xwayland (a compositor without data-control, as
    // GNOME's).
    static std::shared_ptr<platform::Pasteboard>
    systemPasteboard(const QProcessEnvironment& environment);
};

// Every service of the program, built once with its concrete type and held here; the
// dictation controller is constructed from these members. No service finds another by
// itself: whatever one needs is handed to it here. Building starts no timer, monitor or
// connection (the analytics client is only configured).
struct DictationServices {
    struct Inputs {
        platform::UserDefaults& standardDefaults;
        platform::GlobalHotKeys& globalHotKeys;
        // None: the stores resolve the user's Application Support folder themselves.
        std::optional<QString> applicationSupportDirectory;
        CompositionChoices::BuildValues buildValues;
        PlatformServices platform = PlatformServices::system();
        // Decides the channel of the retention folders ("REZUROR_KEYCHAIN_CHANNEL").
        QHash<QString, QString> environment = {};
        std::optional<QString> applicationIdentifier = std::nullopt;
        // Accessibility-dependent features default to off in a unit-test run.
        bool isRunningUnitTests = false;
        // A development build whose bypass switch asks for the development account.
        bool developmentBypass = false;
        // How a browser sign-in opens its address; empty: the desktop's browser.
        platform::WebAuthenticationSession::Opener browserOpener = {};
        // Where set (a Wayland session), the shortcuts are the desktop portal's, with the
        // global hot keys as the fallback when the portal has none.
        platform::DesktopPortalGlobalShortcuts* desktopPortalShortcuts = nullptr;
        // Whether the global hot keys serve when that portal has no global shortcuts (an
        // Xwayland session: they reach the X11 windows at least).
        bool globalHotKeysServeWithoutPortal = false;
    };

    explicit DictationServices(Inputs inputs);
    ~DictationServices();
    DictationServices(const DictationServices&) = delete;
    DictationServices& operator=(const DictationServices&) = delete;

    // The controller's collaborators, every one of them set: the services below, and the
    // main window's opener, which the program makes.
    DictationMenuController::Dependencies
    controllerDependencies(AppSettingsWindowOpening& appSettingsOpener);
    // Once the controller exists: the meeting window's presenter takes the no-op one's place
    // in the meeting coordinator. Its Stop stops the controller's meeting capture (keeping
    // the session recording) and its facts come from the controller while it lives.
    void installMeetingWindowPresenter(DictationMenuController& controller);

    platform::UserDefaults& standardDefaults;
    CompositionChoices choices;
    PlatformServices platform;
    // The channel's Application Support root; none when the user has no data folder.
    std::optional<QString> applicationSupportRoot;
    // The recorder's retention folder as chosen at launch (none while retention is off).
    std::optional<QString> dictationAudioRetentionDirectory;

    // Observability.
    std::unique_ptr<ObservabilitySignalEventStoring> signalEventStore;
    std::unique_ptr<SystemObservabilitySignalDateProvider> signalDateProvider;
    std::shared_ptr<PersistentObservabilitySignalLogger> signalLogger;

    // Preferences.
    std::unique_ptr<UserDefaultsHotkeySettingsStore> hotkeySettingsStore;
    std::unique_ptr<UserDefaultsTranslationHotkeySettingsStore> translationHotkeySettingsStore;
    std::unique_ptr<UserDefaultsRecordingModeSettingsStore> recordingModeSettingsStore;
    std::unique_ptr<UserDefaultsProcessingModeSettingsStore> processingModeSettingsStore;
    std::unique_ptr<UserDefaultsCloudFeatureSettingsStore> cloudFeatureSettingsStore;
    std::unique_ptr<UserDefaultsCloudSTTProviderSettingsStore> cloudSTTProviderStore;
    std::unique_ptr<UserDefaultsCloudSTTModelSettingsStore> cloudSTTModelStore;
    std::unique_ptr<UserDefaultsDictationLanguageSettingsStore> dictationLanguageSettingsStore;
    std::unique_ptr<UserDefaultsAudioArtifactRetentionSettingsStore>
        audioArtifactRetentionSettingsStore;
    std::unique_ptr<UserDefaultsDebugArtifactRetentionSettingsStore>
        debugArtifactRetentionSettingsStore;
    std::unique_ptr<UserDefaultsTaskbarPresentationPolicyStore> taskbarPresentationPolicyStore;
    std::unique_ptr<UserDefaultsOnboardingChecklistProgressStore> onboardingChecklistProgressStore;
    std::unique_ptr<UserDefaultsSilenceAutoStopSettingsStore> silenceAutoStopSettingsStore;
    std::unique_ptr<UserDefaultsSessionSilencePromptSettingsStore> sessionSilencePromptSettingsStore;
    std::unique_ptr<UserDefaultsDictationRealtimeSettingsStore> realtimeSettingsStore;

    // Audio input.
    std::unique_ptr<SystemMicrophonePermissionController> microphonePermissionController;
    std::unique_ptr<UserDefaultsMicrophoneInputSettingsStore> microphoneInputSettingsStore;
    std::unique_ptr<SystemMicrophoneInputDeviceManager> microphoneInputDeviceManager;
    std::unique_ptr<SystemMicrophoneLevelTester> microphoneLevelTester;
    std::unique_ptr<SystemMicrophonePermissionAlertPresenter> microphonePermissionAlertPresenter;
    std::unique_ptr<SystemSettingsOpener> systemSettingsOpener;
    std::unique_ptr<LatestDictationAudioStore> latestDictationAudioStore;
    // A committed dictation recording's samples for the engine, beside its file.
    std::unique_ptr<DictationRecordingSamples> dictationRecordingSamples;
    std::unique_ptr<SystemRecordingFeedbackMonitor> recordingFeedbackMonitor;
    // The floating recording window, placed at the anchor the user last dragged it to.
    std::unique_ptr<UserDefaultsRecordingWindowAnchorStore> recordingWindowAnchorStore;
    std::unique_ptr<RecordingWindowPresenting> recordingWindowPresenter;

    // Meeting capture. The speaker labeller's minimum confidence is read once, here.
    std::unique_ptr<UserDefaultsMeetingSpeakerSettingsStore> meetingSpeakerSettingsStore;
    std::unique_ptr<HeuristicMeetingSpeakerDiarizer> meetingSpeakerDiarizer;
    // The session microphone (conditioned mono) and the default chunk transcriber: the
    // on-device engine with the meeting's local model.
    std::unique_ptr<SystemSessionAudioCapture> sessionAudioCapture;
    std::unique_ptr<WhisperSessionChunkTranscriber> defaultSessionChunkTranscriber;
    // System audio: one application's playback or everything played, into temporary files
    // in the private runtime folder.
    std::unique_ptr<PulseAudioSinkInputSystemAudioCapture> systemAudioCapture;

    // Local storage.
    std::unique_ptr<DefaultLocalStateRecoveryManager> localStateRecoveryManager;
    std::unique_ptr<SQLiteLocalStorageStore> localStorageStore;
    std::unique_ptr<DefaultLocalStorageFootprintService> localStorageFootprintService;
    std::unique_ptr<UserDefaultsDictationEventLogStore> dictationEventLogStore;
    std::unique_ptr<SystemDictationEventLogDateProvider> dictationEventLogDateProvider;
    std::unique_ptr<DictationEventLog> dictationEventLog;

    // Models.
    std::unique_ptr<WhisperModelCatalogProvider> modelCatalog;
    std::unique_ptr<AppSupportDownloadedModelStore> downloadedModelStore;
    std::unique_ptr<URLSessionModelDownloader> modelDownloader;
    std::unique_ptr<WhisperModelAvailabilityChecker> modelAvailabilityChecker;
    std::unique_ptr<UserDefaultsActiveModelStore> activeModelStore;
    std::unique_ptr<UserDefaultsModelWarmUpSettingsStore> modelWarmUpSettingsStore;
    std::unique_ptr<UserDefaultsModeModelSelectionSettingsStore> modeModelSelectionSettingsStore;
    std::unique_ptr<UserDefaultsNotesBackendSettingsStore> notesBackendSettingsStore;
    WhisperContextCache& whisperContextCache; // the process-wide cache
    std::unique_ptr<FileDataModelWarmUpManager> modelWarmUpManager;

    // Transcription jobs, the on-device engine, the user's cloud providers, the translator with
    // its key and settings, and the command-line agents of notes mode.
    // Every cloud request goes through this one session and its network thread.
    std::shared_ptr<platform::NetworkSession> networkSession;
    // The providers' hosts, or a development build's loopback stand-in.
    CloudProviderEndpoints cloudEndpoints;
    std::shared_ptr<SystemExternalCommandExecutor> externalCommandExecutor;
    std::shared_ptr<DeterministicSemanticTranscriptCleaner> transcriptCleaner;
    std::shared_ptr<LocalTranscriptionSignalLogging> localTranscriptionSignalLogger;
    std::shared_ptr<WhisperCppModelTranscriber> modelTranscriber;
    std::shared_ptr<ProviderAPIKeyStoring> providerAPIKeyStore;
    // What the controller's start reads from the keyring, in one pass on a worker thread from
    // the moment the stores exist: every provider's key and whether translation has a key.
    // The first controller's dependencies take it, later ones read for themselves (keys saved
    // meanwhile would make it stale). Waited for at the end: the read uses the keyring.
    struct KeyringReadAtStart {
        std::map<CloudSTTProvider, std::optional<QString>> providerAPIKeys;
        TranslationAPIKeyPresence translationAPIKeyPresence;
    };
    QFuture<KeyringReadAtStart> keyringReadAtStart;
    bool keyringReadAtStartTaken = false;
    std::unique_ptr<ProviderConnectionTesterResolving> providerConnectionTesterResolver;
    std::shared_ptr<CloudSpeechToTextTranscriberResolving> cloudSpeechToTextTranscriberResolver;
    std::shared_ptr<TranslationAPIKeyStoring> translationAPIKeyStore;
    std::unique_ptr<UserDefaultsLiveTranslationSettingsStore> liveTranslationSettingsStore;
    std::shared_ptr<TranscriptTranslating> transcriptTranslator;
    std::shared_ptr<TranscriptTranslationAPIKeyProviding> transcriptTranslationAPIKeyProvider;
    std::shared_ptr<CLIAgentSettingsStoring> cliAgentSettingsStore;
    std::shared_ptr<CLIAgentDetecting> cliAgentDetector;
    std::shared_ptr<CLIAppRuleStoring> cliAppRuleStore;
    // The settings' test of the selected engine.
    std::shared_ptr<CLIAgentProbeTesting> cliAgentProbeTester;
    // Finished sessions and agent sessions in the history's database file, their agent
    // workspaces under "agent-workspaces", the syncer of a running meeting's latest transcript
    // (a quarter-second quiet period) and the meeting summarizer.
    std::shared_ptr<SQLiteSessionRecordingSummaryStore> sessionRecordingStore;
    std::shared_ptr<SQLiteAgentSessionStore> agentSessionStore;
    std::shared_ptr<FileSystemAgentSessionWorkspaceManager> agentSessionWorkspaceManager;
    std::shared_ptr<FileSystemSessionSummaryAgentWorkspaceManager> sessionSummaryWorkspaceManager;
    std::unique_ptr<AgentSessionWorkspaceLatestTranscriptSyncer> latestTranscriptSyncer;
    std::unique_ptr<CLISessionSummarizer> sessionSummarizer;
    // The meeting recorder over the session microphone, the system-audio capture, the
    // diarizer and the default chunk transcriber above (8 s chunks, 2 s overlap), and the live
    // session it feeds, whose notes drafts lie under "rezuror/session-drafts" whatever the
    // channel; the capture settings; the system-audio permission (the sound server answers).
    std::unique_ptr<SessionRecordingManager> sessionRecordingManager;
    std::shared_ptr<FileSystemSessionNotesDraftStore> sessionNotesDraftStore;
    std::unique_ptr<MeetingSessionCoordinator> meetingSessionCoordinator;
    std::unique_ptr<MeetingSessionJournal> meetingSessionJournal;
    std::unique_ptr<PendingSessionSummaries> pendingSessionSummaries;
    std::unique_ptr<MeetingSessionRecovery> meetingSessionRecovery;
    std::unique_ptr<UserDefaultsMeetingCaptureSettingsStore> meetingCaptureSettingsStore;
    std::unique_ptr<UserDefaultsMeetingWindowSettingsStore> meetingWindowSettingsStore;
    std::unique_ptr<SystemScreenRecordingPermissionController> screenRecordingPermissionController;
    // The glossary (manual and learned terms) and the writing-style profiles and rules.
    std::unique_ptr<UserDefaultsGlossaryTermsStore> glossaryTermsStore;
    std::unique_ptr<UserDefaultsWritingStyleSettingsStore> writingStyleSettingsStore;
    std::unique_ptr<SystemTranscriptionJobScheduler> transcriptionJobScheduler;
    // Its terminals come from the realtime gateway session, through the bridge to the
    // controller, which is set once the controller exists.
    std::unique_ptr<GatewayTerminalBridge> gatewayTerminalBridge;
    std::unique_ptr<RealtimeDictationCoordinator> realtimeDictationCoordinator;
    // The one gateway session of the program (the disabled one without a gateway address);
    // its token comes from the sign-in manager on the GUI thread, through this context.
    std::unique_ptr<QObject> gatewayTokenContext;
    std::shared_ptr<AuthSessionDictationV2AccessTokenProvider> gatewayTokenProvider;
    std::shared_ptr<DictationV2ShadowSession> dictationV2ShadowSession;
    std::unique_ptr<SystemPowerSourceProvider> powerSourceProvider;
    std::unique_ptr<CPUInferenceBackendProvider> inferenceBackendProvider;
    std::unique_ptr<ProcSelfMemoryFootprintProvider> memoryFootprintProvider;

    // Text delivery and context.
    std::unique_ptr<SystemTranscriptionOutputHandler> transcriptionOutputHandler;
    std::unique_ptr<SystemTranscriptionReadyNotificationPresenter>
        transcriptionReadyNotificationPresenter;
    std::unique_ptr<SystemTranscriptionFailureNotificationPresenter>
        transcriptionFailureNotificationPresenter;
    std::unique_ptr<SystemAccessibilityPermissionController> accessibilityPermissionController;
    std::unique_ptr<UserDefaultsAccessibilityDependentSettingsStore>
        accessibilityDependentSettingsStore;
    std::unique_ptr<SystemAccessibilityPermissionAlertPresenter>
        accessibilityPermissionAlertPresenter;
    std::unique_ptr<AccessibilityDependentSettingsModel> accessibilityDependentSettingsModel;
    std::unique_ptr<UserDefaultsPasteTestMatrixStore> pasteTestMatrixStore;
    std::unique_ptr<SystemForegroundAppContextProvider> foregroundAppContextProvider;
    std::unique_ptr<SystemAppContextClock> appContextClock;
    std::shared_ptr<AppContextAtSpiReading> appContextAtSpiReader;
    std::shared_ptr<AppContextAtSpiReading> selectedTextAtSpiReader;
    std::unique_ptr<SystemAppContextProvider> appContextProvider;
    std::unique_ptr<SystemSelectedTextContextProvider> selectedTextContextProvider;
    std::shared_ptr<const SmartInsertionAtSpiClient> smartInsertionAtSpiClient;
    std::unique_ptr<SmartInsertionCoordinator> smartInsertionCoordinator;
    // Learning from corrections: its switch, and the one read of an inserted text a moment
    // after a smart delivery.
    std::unique_ptr<UserDefaultsEditFeedbackSettingsStore> editFeedbackSettingsStore;
    std::unique_ptr<EditFeedbackObserving> editFeedbackObserver;
    std::unique_ptr<UserDefaultsClipboardHistoryStore> clipboardHistoryStore;
    std::unique_ptr<UserDefaultsClipboardHistorySettingsStore> clipboardHistorySettingsStore;
    std::unique_ptr<ClipboardHistory> clipboardHistory;
    std::unique_ptr<UserDefaultsClipboardHistorySequentialPasteSettingsStore>
        clipboardHistorySequentialPasteSettingsStore;
    std::unique_ptr<UserDefaultsClipboardHistorySequentialPasteHotkeySettingsStore>
        clipboardHistorySequentialPasteHotkeySettingsStore;

    // Shortcuts.
    // The X11 hot keys' registrar; on a Wayland session with the shortcuts portal, the
    // fallback of the portal's registrar (for when the portal has no global shortcuts).
    std::unique_ptr<X11GlobalHotkeyRegistrar> x11HotkeyRegistrar;
    // The one the program uses: the portal's where one was given, else the X11 one.
    std::unique_ptr<DesktopPortalGlobalHotkeyRegistrar> desktopPortalHotkeyRegistrar;
    GlobalHotkeyRegistering* hotkeyRegistrar = nullptr;
    std::unique_ptr<KnownHotkeyConflictChecker> hotkeyConflictChecker;
    // After the registrar it registers its shortcut with, which must outlive it.
    std::unique_ptr<ClipboardHistorySequentialPaste> clipboardHistorySequentialPaste;

    // Account sign-in: exactly one session manager. For the hosted backend also the browser
    // sign-in layer and the auth client under it, which keeps its session in the keyring.
    std::unique_ptr<platform::WebAuthenticationSession> webAuthenticationSession;
    std::unique_ptr<SupabaseAuthClient> supabaseClient;
    std::unique_ptr<AuthSessionManaging> authSessionManager;
    // The same manager when it is the hosted backend's (addresses opened in the program go
    // to it), else none.
    SupabaseAuthSessionManager* supabaseAuthSessionManager = nullptr;
    bool requiresAuthGate() const { return supabaseAuthSessionManager != nullptr; }

    // Analytics.
    std::unique_ptr<UserDefaultsAnalyticsConsentSettingsStore> analyticsConsentStore;
    // Present only when analytics are on; the tracker below sends through it.
    std::unique_ptr<AnalyticsClient> analyticsClient;
    std::unique_ptr<AnalyticsTracking> analyticsTracker;
    // Whether `analyticsTracker` was set up opted in (the stored consent).
    bool analyticsOptedIn = false;

    // The application object the taskbar policy is applied to; set by the program.
    // None: every policy change is refused.
    ApplicationActivating* applicationActivation = nullptr;

    // Permissions: the meeting prompts' notifications and the first-run permission wizard
    // (system-audio recording is with meeting capture above).
    std::unique_ptr<SystemMeetingLaunchPromptPresenter> meetingLaunchPromptPresenter;
    // Meeting detection: the detector over the desktop's application events and its
    // preferences.
    std::unique_ptr<MeetingAppDetecting> meetingAppDetector;
    std::unique_ptr<UserDefaultsMeetingDetectionSettingsStore> meetingDetectionSettingsStore;
    std::unique_ptr<UserDefaultsPermissionSetupWizardProgressStore>
        permissionSetupWizardProgressStore;

    // Diagnostics: the identifier the report names, and whether the developer-only
    // diagnostics (the signal CSV) are offered, which they are on the "dev" channel only.
    std::optional<QString> applicationIdentifier;
    bool developerDiagnosticsEnabled = false;

    bool isRunningUnitTests = false;

private:
    void makeAuthSessionManager(const Inputs& inputs);
    void makeDictationV2ShadowSession();
};

} // namespace rezuror
