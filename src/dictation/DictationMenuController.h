#pragma once

#include "account/AuthProvider.h"
#include "cloud/LiveTranscriptionUpdate.h"
#include "delivery/AccessibilityDependentSettings.h"
#include "delivery/AccessibilityPermissionStatus.h"
#include "delivery/ClipboardHistoryEntry.h"
#include "delivery/ClipboardHistoryRetentionPolicy.h"
#include "delivery/ClipboardHistorySequenceTimeout.h"
#include "delivery/DeliveryWayDescription.h"
#include "delivery/EditFeedbackAnalyzer.h"
#include "delivery/EditFeedbackObservation.h"
#include "delivery/SmartInsertionRecommendation.h"
#include "delivery/SmartInsertionTargetSnapshot.h"
#include "dictation/AccountState.h"
#include "dictation/ActiveDictationUtterance.h"
#include "dictation/CaptureStartState.h"
#include "dictation/CompletedDictationEvent.h"
#include "dictation/DictationAccountRuntime.h"
#include "dictation/DictationCaptureStartRuntime.h"
#include "dictation/DictationCaptureStopRuntime.h"
#include "dictation/DictationGatewayRuntime.h"
#include "dictation/DictationGeneralPreferencesRuntime.h"
#include "dictation/DictationGlossaryRuntime.h"
#include "dictation/DictationHistoriesRuntime.h"
#include "dictation/DictationHotkeyRuntime.h"
#include "dictation/DictationLiveCloudRuntime.h"
#include "dictation/DictationLiveFeedbackRuntime.h"
#include "dictation/DictationLiveTranslationPreviewRuntime.h"
#include "dictation/DictationLocalModelRuntime.h"
#include "dictation/DictationMeetingDetectionRuntime.h"
#include "dictation/DictationMeetingSessionRuntime.h"
#include "dictation/DictationMemoryFootprintRuntime.h"
#include "dictation/DictationMenuControllerDependencies.h"
#include "dictation/DictationMicrophoneRuntime.h"
#include "dictation/DictationModelDownloadRuntime.h"
#include "dictation/DictationOnboardingRuntime.h"
#include "dictation/DictationPermissionsRuntime.h"
#include "dictation/DictationProcessingModeRuntime.h"
#include "dictation/DictationStartupRuntime.h"
#include "dictation/DictationStatusState.h"
#include "dictation/DictationStoredSessionsRuntime.h"
#include "dictation/DictationTranscriptDeliveryRuntime.h"
#include "dictation/DictationTranscriptionResultRuntime.h"
#include "dictation/DictationTranslationRuntime.h"
#include "dictation/DictationTriggerContext.h"
#include "dictation/DictationV2StartSnapshot.h"
#include "dictation/GeneralPreferencesState.h"
#include "dictation/GlossaryAndWritingStyleState.h"
#include "dictation/HotkeyState.h"
#include "dictation/LiveRecordingState.h"
#include "dictation/LiveTranslationWindowSegment.h"
#include "dictation/LocalDataState.h"
#include "dictation/LocalModelState.h"
#include "dictation/MeetingDetectionState.h"
#include "dictation/MeetingSessionState.h"
#include "dictation/MicrophoneRoutingState.h"
#include "dictation/PermissionState.h"
#include "dictation/ProcessingModeState.h"
#include "dictation/RecordingWindowContent.h"
#include "dictation/TranscriptionResultState.h"
#include "dictation/TranslationState.h"
#include "gateway/DictationV2ShadowResult.h"
#include "meetings/MeetingLiveSessionMetadata.h"
#include "meetings/SessionTranscript.h"
#include "models/DictationModelOption.h"
#include "models/DownloadedModelRecord.h"
#include "onboarding/OnboardingPresetCommand.h"
#include "onboarding/ReadinessPresentation.h"
#include "onboarding/ReadyCheckItems.h"
#include "onboarding/SetupCenterPresentation.h"
#include "sessions/AgentSessionRecord.h"
#include "sessions/EmbeddedMeetingChatAvailability.h"
#include "storage/DictationEventFailureReason.h"
#include "storage/DictationEventLogEntry.h"
#include "storage/ObservabilitySignalEnumerations.h"
#include "transcription/RealtimeDictationCoordinator.h"
#include "transcription/TranscriptionJobRequest.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace rezuror {

namespace platform {
struct RunningApplication;
}

// The coordinator of dictation on the GUI thread: it loads the settings at start, registers
// the shortcuts, decides what each press and release means, and publishes the state the tray
// menu and the windows show, each change announced by one of the signals below.
//
// What it publishes is kept in one record per concern that it inherits and alone writes (the
// shortcuts in HotkeyState, the microphone in MicrophoneRoutingState, ...); the working state
// and helpers of each concern are in a class of its own that it owns and calls, declared
// among the members below (the live cloud stream in DictationLiveCloudRuntime, ...).
class DictationMenuController : public QObject,
                                public DictationStatusState,
                                public HotkeyState,
                                public CaptureStartState,
                                public LiveRecordingState,
                                public MicrophoneRoutingState,
                                public TranscriptionResultState,
                                public GlossaryAndWritingStyleState,
                                public ProcessingModeState,
                                public LocalModelState,
                                public LocalDataState,
                                public MeetingSessionState,
                                public MeetingDetectionState,
                                public GeneralPreferencesState,
                                public PermissionState,
                                public TranslationState,
                                public AccountState {
    Q_OBJECT

public:
    using Dependencies = DictationMenuControllerDependencies;

    // The dictation's recording lost audio to a full disk: none of it was kept, or a part.
    static QString recordingNotWrittenText(const QString& reason);
    static QString recordingCutShortText(const QString& reason);

    explicit DictationMenuController(const Dependencies& dependencies, QObject* parent = nullptr);
    ~DictationMenuController() override;

    // The program quits: a meeting still recording is stopped and saved with what it has
    // (its transcript so far and its notes), and every finished session still waiting for a
    // write is tried once more. Runs the event loop for at most `budget` while the finish
    // completes; what did not finish by then stays in the meeting journal for the next start.
    void finishWorkBeforeQuit(std::chrono::milliseconds budget);
    // Finished sessions that reached neither the database nor a recovery file yet.
    std::size_t unsavedFinishedSessionCount() const;

    // The settings document could not be written (the composition root connects the
    // settings store's failure here).
    void reportSettingsNotSaved();
    // The capture the current recording mode would start needs a local model that is not
    // downloaded.
    bool currentRecordingIsBlockedByMissingLocalModel() const;

    // The settings capture field records a shortcut: the shortcut test ends, presses of the
    // program's shortcuts do nothing and their grabs are let go until the capture ends,
    // when every shortcut is registered again.
    void beginHotkeyCapture();
    void endHotkeyCapture();
    bool isRunningUnitTests() const { return isRunningUnitTests_; }

    void setHotkey(const DictationHotkey& hotkey);
    // What the desktop made of the dictation shortcut where it binds it itself (after the
    // registration returned): why it does not work, and the combination it granted.
    void setDesktopShortcutBinding(const std::optional<QString>& problem,
                                   const std::optional<QString>& granted);
    // What the start-up probe found: the desktop binds no shortcut for the program.
    void setNeedsDesktopShortcutBinding(bool needed);
    // For the translation pane, which saves the shortcut to its store first.
    void setTranslationHotkey(const std::optional<DictationHotkey>& hotkey);
    void syncTranslationHotkeyRegistration();
    void setRecordingMode(DictationRecordingMode mode);
    void setRecordingWindowStyle(RecordingWindowStyle style);
    // Clamped to 12…24, stored, and passed on to the recording window.
    void setLiveTranslationWindowFontSize(double size);
    void startHotkeyTest(double timeoutSeconds);
    void stopHotkeyTest();
    void promptForModelDownloadIfNeeded(bool force);
    void refreshDictationUXStateForAvailability();
    // The menu's start/stop entry.
    void toggleDictationFromMenu();

    // Key handlers; the registrar's callbacks reach them as queued calls.
    void handleHotkeyKeyDown();
    void handleHotkeyKeyUp();
    void handleTranslationHotkeyKeyDown();
    void handleTranslationHotkeyKeyUp();
    void handleCancelHotkeyKeyDown();

    // The core start of a capture, after the pre-start checks; a missing trigger context is
    // captured inside.
    void startDictationIfAllowed(
        bool requiresHotkeyPressed, ActiveCaptureKind requestedCaptureKind,
        const DictationV2StartSnapshot& shadowStartSnapshot = DictationV2StartSnapshot::disabled(),
        const std::optional<DictationTriggerContext>& triggerContext = std::nullopt);
    // False when nothing was recording; then nothing else happens.
    bool stopDictation(bool triggerTranscriptionJob, bool discardSessionRecording,
                       bool preserveSessionRecording);

    void registerCancelHotkeyIfNeeded();
    void unregisterCancelHotkeyIfNeeded();

    // Pure helpers.
    static std::optional<QString> normalizedProviderAPIKey(const std::optional<QString>& key);
    static LiveTranslationMode normalizedLiveTranslationMode(const LiveTranslationMode& mode);
    static QString defaultTranslationSessionTitle(const QDateTime& startedAt,
                                                  const LiveTranslationMode& mode);
    static std::optional<QString>
    largestAvailableModelID(const std::vector<DictationModelOption>& availableModels);
    std::optional<QString> largestAvailableModelID() const;
    static double modelSizeInMegabytes(const QString& sizeDescription);
    static const std::map<QString, QString>& knownAutoSessionSourceSuffixByApplicationIdentifier();

    // Result handling, delivery, histories and lifecycle hooks.
    // Copies the undelivered text again; true when the clipboard took it.
    bool copyUndeliveredTranscriptionToClipboard();
    // The "Copy again" of a failed copy: the text that notification was about, which stays
    // offered (and undelivered) while the clipboard keeps refusing it.
    bool copyTranscriptionToClipboardAgain(const QString& text);
    // Earlier utterances whose jobs are still running while a newer capture holds the active
    // place; their results are still delivered, in the order they were scheduled.
    std::size_t handedOverUtteranceCount() const { return results_.handedOverUtterances_.size(); }

    void refreshRecordingWindow();
    void clearTranscriptionResultDisplay();
    void scheduleMicrophoneHardwareRefresh();
    void installAppActivationObserver();
    // A dictation that failed before any job was scheduled.
    void appendImmediateDictationFailureEvent(DictationEventFailureReason reason,
                                              DictationProcessingMode mode,
                                              const std::optional<QDateTime>& startedAt);
    // Adds a delivered text to the clipboard history while the history is on; true when it
    // was added.
    bool appendClipboardHistoryEntryIfNeeded(const QString& text);
    // Once a delivery is over: its clipboard history entry (none while the history is off)
    // keeps the way its text took.
    void recordDeliveryWayInClipboardHistory(const std::optional<QUuid>& entry);
    void captureTranscriptionMemorySample();
    // The realtime service's authoritative end of an utterance, with the insertion it
    // recommends: kept for delivery while that utterance is active and opted in.
    void recordSmartInsertionTerminalDisposition(
        const QUuid& utteranceID, std::optional<SmartInsertionRecommendation> recommendation);
    const std::vector<DictationEventLogEntry>& dictationEventLogEntries() const;

    // Realtime gateway. The coordinator's terminal for an utterance waiting for the gateway's
    // final text (through the gateway terminal bridge): a usable result schedules its job
    // with that text, anything else falls back to the recording.
    void resolveGatewayTerminal(const RealtimeDictationCoordinator::Terminal& terminal,
                                const QUuid& utteranceID);
    // The text of a gateway result the controller may use, trimmed: only server-made text
    // whose transcript agrees with the text it names.
    static std::optional<QString> validGatewayTranscript(const DictationV2ShadowResult& result);
    // Stopped utterances still waiting for the gateway.
    std::size_t pendingGatewayFinalizationCount() const;

    // Start of dictation, live feedback and microphone routing.
    // A start as a press would make it, without the hold requirement (menu, palette, footer).
    void startDictation();
    void startMeetingRecording();
    DictationV2StartSnapshot captureDictationV2StartSnapshot(ActiveCaptureKind kind) const;
    void clearStartupFailureIfNeeded();
    void revalidateAccessibilityDependentSettingsForCurrentPermission();
    void refreshAccessibilityPermissionStatus();
    void handleStartupFailure(const QString& message,
                              const std::optional<QString>& recoveryActionTitle,
                              std::optional<ReadyCheckAction> recoveryAction);
    const std::optional<ActiveDictationUtterance>& activeDictationUtterance() const;

    // Live feedback while recording.
    bool startLiveFeedbackIfNeeded();
    // Live cloud transcription: the stream of the current utterance while it records, the
    // live text shown meanwhile, and the utterances whose stream races the deadline for
    // their final text after the stop.
    const std::shared_ptr<LiveCloudTranscribing>& liveCloudTranscriptionPipeline() const;
    std::size_t pendingRealtimeFinalizationCount() const;
    std::shared_ptr<LiveCloudTranscribing>
    makeLiveCloudTranscriptionPipelineIfEligible(const QUuid& utteranceID);
    void handleLiveTranscriptionPreview(const LiveTranscriptionUpdate& update);
    // The capture numbered `capture` lost its microphone.
    void handleMicrophoneCaptureLost(std::uint64_t capture);
    void stopLiveFeedbackIfNeeded();
    // Seconds of silence that end the current capture; 0 means never.
    double resolvedSilenceAutoStopLimitSeconds() const;
    QString currentRecordingStatusMessage() const;
    void publishMicrophoneInputQualityAssessment(
        const std::optional<MicrophoneInputQualityAssessment>& assessment);

    // Microphone routing, level test and input status.
    bool hasPulseAudioHardwareObserver() const;
    void refreshMicrophoneInputRouting(const std::optional<QString>& reason);
    void configurePulseAudioHardwareObserverIfNeeded();
    QString activeMicrophoneInputName() const;
    std::optional<QString> selectedMicrophoneCaptureInputID() const;
    QString selectedMicrophoneCaptureInputName() const;
    void setPreferredMicrophoneInputID(const QString& id);
    void startMicrophoneLevelTest();
    void stopMicrophoneLevelTest();
    std::vector<ObservabilitySignalEvent> recentMicrophoneObservabilityEvents(int limit) const;
    QString microphoneDiagnosticsReport(int maxEvents) const;
    // The microphone report on the clipboard, unless it is blank.
    void copyMicrophoneDiagnosticsToClipboard(int maxEvents);

    // Stop and the transcription job hand-off.
    // The recording window was closed by the user.
    void handleRecordingWindowCloseRequested();
    // Deletes a recording nobody needs any more; a file that is already gone is fine.
    static void removeRecordingIfNeeded(const std::optional<QString>& recordingURL);
    // The app context kept with a dictation's event: compact JSON with sorted keys, absent
    // when the request knows neither the application nor a selection.
    static std::optional<QString> serializedAppContext(const TranscriptionJobRequest& request);
    // The user's glossary, plus the learned terms of that application while learning is on.
    QStringList
    effectiveGlossaryTerms(const std::optional<QString>& applicationIdentifier) const;

    // Writing style of a category; each persists the whole profile map.
    void setWritingStyleTone(WritingTone tone, WritingStyleCategory category);
    void setWritingStyleLength(WritingLength length, WritingStyleCategory category);
    void setWritingStyleHabits(const QString& habits, WritingStyleCategory category);
    void setPasteTested(bool tested, PasteTestTargetApp app);
    // The manual glossary. Adding a term drops the learned entries that duplicate it.
    void addGlossaryTerm(const QString& term);
    void removeGlossaryTerm(qsizetype index);
    // Learning from corrections and the learned entries.
    void setEditFeedbackLearningEnabled(bool enabled);
    void clearLearnedGlossaryEntries();
    void removeLearnedGlossaryEntry(const QUuid& id);
    void activateLearnedGlossaryEntry(const QUuid& id);
    void deactivateLearnedGlossaryEntry(const QUuid& id);

    // The watch of an inserted text for the user's correction, started after a completed
    // smart delivery; see DictationMenuControllerEditFeedback.cpp.
    void
    beginEditFeedbackObservation(const QString& insertedText,
                                 const std::optional<SmartInsertionTargetSnapshot>& capturedTarget,
                                 const std::optional<TranscriptionDeliveryReceipt>& receipt,
                                 const std::optional<QUuid>& eventID);
    void handleEditFeedbackObservation(const EditFeedbackObservationResult& result,
                                       const QString& original, const QString& appIdentifier,
                                       const std::optional<QUuid>& eventID);
    void
    applyAutomaticEditFeedbackClassification(const EditFeedbackEditClassification& classification,
                                             const std::optional<QUuid>& eventID);
    void cancelEditFeedbackObservation();
    bool isEditFeedbackObservationRunning() const;
    // The local model the next recording would be transcribed with; absent for cloud dictation.
    std::optional<QString> currentRecordingOfflineModelID() const;

    // Processing mode, cloud selection and provider keys.
    void setProcessingMode(DictationProcessingMode requested);
    void setDictationModelSelection(const TranscriptionModelSelection& requested);
    void setMeetingModelSelection(const TranscriptionModelSelection& requested);
    void setCloudSTTProvider(CloudSTTProvider requested);
    void setCloudSTTModel(CloudSTTModel requested);
    void setCloudSTTEnabled(bool enabled);
    void setNotesTranscriptionBackend(NotesTranscriptionBackend backend);
    // For the current provider; the key is trimmed and never shown or logged.
    void saveProviderAPIKey(const QString& key);
    void removeProviderAPIKey();
    // Checks the key (or the saved one when blank) with the provider; the result arrives as
    // the key status.
    void testProviderAPIKeyConnection(const QString& key);
    void clearProviderAPIKeyStatus();
    void enforceTranslationCloudPipelineSelectionIfNeeded();

    // Model download, deletion and registry sync.
    void downloadModel(const QString& modelID);
    void cancelActiveModelDownload();
    void deleteModel(const QString& modelID);
    // Model files the user put in the models folder himself become downloads once they pass
    // the damaged-model checks (at start, and whenever the Local Models sheet opens); a model
    // found so becomes the active one when none was.
    void registerPlacedModelFiles();
    // Upserts every record's row in the local database (once at start).
    void syncModelRegistryToLocalStorage(const std::vector<DownloadedModelRecord>& records);

    // Active model, warm-up, model health and resource status.
    void setActiveModel(const QString& modelID);
    void setUnloadModelWhenIdle(bool enabled);
    std::vector<TranscriptionModelSelection> availableModelSelections() const;
    QString displayNameFor(const TranscriptionModelSelection& selection) const;
    // The name of the model a capture with this selection really runs: an offline selection
    // that names no model runs the active one, and says so instead of "None".
    QString displayNameOfModelInUse(const TranscriptionModelSelection& selection) const;
    std::optional<QString> modelDescription(const TranscriptionModelSelection& selection) const;
    std::optional<QString>
    modelSelectionDisplayDescription(const TranscriptionModelSelection& selection) const;
    static std::optional<QString>
    resolveInitialActiveModelID(const std::vector<DictationModelOption>& availableModels,
                                const std::set<QString>& downloadedModelIDs,
                                const std::optional<QString>& persistedActiveModelID);
    std::uint64_t normalizedIdleMemoryFootprint(std::uint64_t bytes) const;
    void refreshModelBatteryImpactWarning();
    void refreshInferenceBackendStatus();
    void refreshIdleMemoryFootprint();
    void refreshResourceGuardrailWarningMessage();
    void unloadWarmedModelIfNeeded();
    void clearResolvedModelUnavailableStartupFailureIfNeeded();
    // The trimmed selection of the focused text field, cut to the character limit.
    std::optional<QString> currentSelectedTextSnippet() const;

    // Start-up services: audio retention, clipboard history and sequential paste, storage
    // footprint.
    void setSaveDictationAudioEnabled(bool enabled);
    void setSaveMeetingAudioEnabled(bool enabled);
    void persistAudioArtifactRetentionSettings();
    // Points the dictation recorder at the channel's "dictation-audio" folder and the session
    // recorder's system audio at its "meeting-audio" folder while each retention is on.
    void applyAudioArtifactRetentionSettings();
    // What a meeting capture takes; each setter changes one field and saves the whole value.
    void setMeetingCaptureScope(MeetingCaptureScope scope);
    void setMeetingCaptureIncludesMicrophone(bool includesMicrophone);
    // The meeting window of the running session, for the tray's meeting-window item.
    bool isMeetingWindowVisible() const;
    void toggleMeetingWindow();
    void setMeetingWindowAutoOpenOnSessionStart(bool autoOpen);
    // What the meeting window shows of the running capture, collected afresh at each call.
    MeetingLiveSessionMetadata liveMeetingSessionMetadata() const;
    static MeetingLiveSessionMetadata resolveLiveMeetingSessionMetadata(
        const MeetingCaptureSettings& captureSettings, const std::optional<QString>& detectedAppDisplayName,
        const std::optional<QString>& systemAudioTarget, bool isSessionSummaryInProgress,
        const std::optional<QString>& sessionSummaryWarningMessage, bool isMeetingAudioRetentionEnabled,
        const QString& transcriptionModeDescription);

    // Meeting sessions: the setup's system-audio test, the live state of a running session
    // and what its finish left. Announced by meetingSessionChanged().
    void startSystemAudioTestRecording();
    bool isSystemAudioTestRecordingActive() const;
    QString stopActionTitle() const;
    // Stored sessions, for the Sessions panel: the details loaded so far, titles and speaker
    // names, the agent workspace of a session, its preview line and copied texts. Nothing
    // here reports a failure: what cannot be found or written changes nothing.
    void loadSessionRecordingDetailIfNeeded(const QUuid& sessionID);
    void renameSessionTitle(const QUuid& sessionID, const QString& title);
    void renameSessionSpeaker(const QUuid& sessionID, const QString& speakerID, const QString& displayName);
    // The session's workspace folder, written afresh, with the agent session linked to it
    // (made on first use).
    std::optional<QUrl> prepareAgentWorkspace(const QUuid& sessionRecordingID);
    std::optional<AgentSessionRecord> materializeAgentWorkspace(const QUuid& agentSessionID);
    // Prepares the workspace and shows its folder in the file manager; false when there is
    // no folder inside the workspaces root to show.
    bool openAgentWorkspace(const QUuid& sessionRecordingID);
    QString sessionSummaryPreview(const SessionRecordingSummaryRecord& record) const;
    void copySessionTextToClipboard(const QString& text);
    EmbeddedMeetingChatAvailability embeddedMeetingChatAvailability() const;
    QString meetingSessionTranscriptionModeDescription() const;
    static QString autoSessionSummarySource(const QString& applicationIdentifier, const QString& displayName);
    static QString normalizedSessionSummarySource(const std::optional<QString>& source);
    static QSet<QString>
    meetingAudioActivityApplicationIdentifiers(const QString& applicationIdentifier);
    static std::optional<QString> inferredMeetingSystemAudioWarningMessage(
        const SessionTranscript& transcript, const QStringList& existingWarningMessages);
    static std::optional<QString> effectiveMeetingSummaryWarningMessage(
        const SessionTranscript& transcript, const std::optional<QString>& baseWarningMessage);
    static std::optional<QString> sessionSourceDisplayName(const QString& source);
    // The stream's final update folded into the recorder's transcript as system segments at
    // the session's end, with speakers for the ids it names.
    static SessionTranscript mergingMeetingSystemAudioTranscript(const std::optional<LiveTranscriptionUpdate>& update,
                                                                 const SessionTranscript& transcript);
    static QString defaultMeetingSpeakerDisplayName(const QString& speakerID);
    // The running session's live system-audio stream, if it has one.
    const std::shared_ptr<MeetingSystemAudioStreaming>& meetingSystemAudioStreamingPipeline() const;
    bool clipboardHistoryEnabled() const;
    void setClipboardHistoryEnabled(bool enabled);
    void syncClipboardHistorySequentialPasteHotkeyRegistration();
    QString clipboardHistorySequentialPasteHotkeyWarningMessage() const;
    std::optional<DictationHotkey> clipboardHistorySequentialPasteHotkey() const;
    // Stores the shortcut (none: removes it) and registers it again.
    void setClipboardHistorySequentialPasteHotkey(const std::optional<DictationHotkey>& hotkey);
    LocalStorageFootprintContext localStorageFootprintContext() const;
    void refreshLocalStorageFootprintSummary();
    void performLocalStorageFootprintAction(LocalStorageFootprintAction action);
    // Clipboard history and debug retention settings; each returns when the value is the
    // current one.
    const QList<ClipboardHistoryEntry>& clipboardHistoryEntries() const;
    ClipboardHistoryRetentionPolicy clipboardHistoryRetentionPolicy() const;
    // Applies the retention rule to the entries at once.
    void setClipboardHistoryRetentionPolicy(ClipboardHistoryRetentionPolicy policy);
    ClipboardHistorySequenceTimeout clipboardHistorySequenceTimeout() const;
    // Ends a sequential-paste run in progress.
    void setClipboardHistorySequenceTimeout(ClipboardHistorySequenceTimeout timeout);
    void togglePinnedClipboardHistoryEntry(const QUuid& id);
    // Puts the entry's text alone on the clipboard; an unknown id does nothing.
    void copyClipboardHistoryEntryToClipboard(const QUuid& id);
    // The applications with a window on the desktop now, for picking one by hand; empty where
    // the session cannot tell.
    std::vector<platform::RunningApplication> runningApplications() const;
    void setClipboardHistorySearchQuery(const QString& query);
    bool debugArtifactRetentionEnabled() const { return isDebugArtifactRetentionEnabled(); }
    void setDebugArtifactRetentionEnabled(bool enabled);
    void copyLocalStorageAppSupportPathToClipboard();

    // Account sign-in; the published state is in AccountState.
    AuthSessionManaging& authSessionManager() const { return *dependencies_.authSessionManager; }
    bool requiresAuthGate() const { return dependencies_.requiresAuthGate; }
    // False in a build without an account service: there is nothing to sign in to.
    bool isSignInAvailable() const;
    void setAuthState(const AuthState& state);
    // Each runs the manager's operation, publishes its state and then calls `done`.
    void signIn(AuthProvider provider, std::function<void()> done = {});
    void signOut(std::function<void()> done = {});
    void verifyEmailOTP(const QString& email, const QString& token,
                        std::function<void()> done = {});

    // General preferences. Each setter clamps where the setting has a range, returns when
    // the value is the published one, else publishes it and writes it through its store.
    // Dictation's own push-to-hold or toggle mode, also while a session mode is published.
    DictationRecordingMode dictationRecordingMode() const;
    void setDictationLanguage(DictationLanguage language);
    // Only a policy the desktop accepted is published and stored.
    void setTaskbarEntryVisible(bool visible);
    void setDictationSilenceAutoStopSeconds(int seconds);
    void setNotesSilenceAutoStopSeconds(int seconds);
    void setSessionSilencePromptSeconds(int seconds);
    // The opt-out event leaves before sending stops; the opt-in event once it has started.
    void setAnalyticsEnabled(bool enabled);

    // Onboarding, setup centre and readiness. Rows, presentation and snapshot are computed
    // afresh on every call; every action and preset command runs through the ordinary
    // setters and requests.
    std::vector<ReadyCheckItem> readyCheckItems() const;
    // Whether a fix does something on this desktop: one that opens a settings page the
    // desktop does not have is not offered by the rows, steps and panes.
    bool canPerformReadyCheckAction(ReadyCheckAction action) const;
    bool canPerformSetupCenterAction(SetupCenterAction action) const;
    void performReadyCheckAction(ReadyCheckAction action);
    // An entry of the dictation event log that succeeded.
    bool hasCompletedFirstDictation() const;
    void setOnboardingChecklistDismissed(bool dismissed);
    void resetOnboardingChecklistProgress();
    SetupCenterPresentation setupCenterPresentation() const;
    void performSetupCenterAction(SetupCenterAction action);
    // The headline, detail and caveats of dictation's readiness, from the published state.
    ReadinessPresentation readinessPresentation() const;
    // Whether a recovery button should lead to the model settings rather than the general
    // ones: translation on, no model of the list downloaded, or a cloud selection.
    bool prefersModelSettingsForRecoveryAction() const;
    OnboardingPresetSettingsSnapshot currentOnboardingPresetSettingsSnapshot() const;
    // Refuses, writing nothing, a preview whose snapshot is no longer the current one.
    OnboardingPresetApplyResult applyOnboardingPreset(const OnboardingPresetPreview& preview);
    // Asks the desktop only while nothing is decided, then refreshes the status.
    void requestMicrophonePermission();
    AccessibilityPermissionStatus accessibilityPermissionStatus() const;
    // Context capture and auto-paste as the user chose them, whatever the trust allows.
    AccessibilityDependentSettings intendedAccessibilityDependentSettings() const;

    // Diagnostics. The report holds statuses, counts, identifiers, names, dates and
    // messages only: no transcript or clipboard text, no key, no account detail.
    QString diagnosticsReport() const;
    // What the desktop offers the program, in a user's words (the session, the shortcut's
    // road, the clipboard and the paste keys), for the report and the Paste Reliability pane;
    // empty until the start-up probe is done.
    void setDesktopSummary(const QStringList& lines);
    const QStringList& desktopSummary() const { return desktopSummary_; }
    // Whether what the program puts on the clipboard reaches other programs while none of its
    // windows has the focus.
    bool isClipboardServedWithoutFocus() const { return dependencies_.clipboardServedWithoutFocus; }
    // The way the last dictated text took, as a sentence and as its stored code, under the
    // auto-paste and clipboard of now; both empty before any delivery.
    QString lastDeliveryWayDescription() const;
    QString lastDeliveryWayCode() const;
    // Each copies its text as plain text, unless it is blank.
    void copyDiagnosticsToClipboard();
    void copyObservabilitySignalsCSVToClipboard();
    // The "Meeting Session" section of the report for a snapshot (or none).
    static QStringList
    meetingSessionDiagnosticsLines(const std::optional<MeetingSessionDiagnosticsSnapshot>& snapshot);

    // Permission statuses and requests. Every status is a snapshot of the last refresh.
    // What the dictation road uses: the chosen flags, each only while trusted.
    AccessibilityDependentSettings accessibilityDependentSettings() const;
    void requestAccessibilityPermission();
    void requestScreenRecordingPermission();
    // Both start a read and return at once; the read publishes when it ends.
    void refreshScreenRecordingPermissionStatus();
    void refreshMeetingNotificationPermissionStatus();
    void refreshPermissionStatuses();
    // Asks for notifications and watches for the decision for a while; the meeting-detection
    // request also explains an undecided or silenced outcome.
    void requestNotificationPermission();
    void requestMeetingDetectionNotificationPermission();

    // Meeting detection: the setters of its three preferences (announced by
    // meetingDetectionChanged()), and the switches of the Meeting settings.
    void setMeetingDetectionEnabled(bool enabled);
    void setMeetingDetectionBehavior(MeetingDetectionBehavior behavior);
    // Watches or unwatches one known application; other identifiers are ignored.
    void setMeetingDetectionAppMonitoring(bool monitored, const QString& applicationIdentifier);
    void refreshMeetingDetectionMonitoring();
    bool shouldHandleMeetingDetection(const DetectedMeetingApp& app) const;
    // A session-mode recording runs.
    bool isSessionRecordingActive() const;
    // Whether an audio wait runs for the application (its Zoom processes share one).
    bool isMeetingAudioActivityMonitoring(const QString& applicationIdentifier) const;
    void completePermissionSetupWizard();
    void resetPermissionSetupWizardProgress();
    // A feature switched on without trust asks for it first; refused, nothing changes.
    void applyAccessibilityDependentSettings(const AccessibilityDependentSettings& settings);

    // Translation: the key, the live-translation setting and translation mode.
    // The key is trimmed and never shown or logged; a save counts once it reads back.
    void saveTranslationAPIKey(const QString& key);
    void removeTranslationAPIKey();
    // Translates "hello" into Korean with the key (or the saved one when blank); the outcome
    // arrives as the key status.
    void testTranslationAPIKeyConnection(const QString& key);
    void clearTranslationAPIKeyStatus();
    void setLiveTranslationEnabled(bool enabled);
    void setLiveTranslationSourceLanguage(LiveTranslationLanguage language);
    void setLiveTranslationTargetLanguage(LiveTranslationLanguage language);
    void setLiveTranslationMode(const LiveTranslationMode& mode);
    // The mode a translation capture starts with: the saved languages, switched on (Korean
    // to English when none were chosen); always into English.
    LiveTranslationMode resolvedTranslationStartMode() const;
    // True when a translation capture may start; a refusal is published as a start failure.
    bool validateLiveTranslationAvailabilityIfNeeded(const LiveTranslationMode& mode);
    // The menu's and palette's translation entry.
    void startTranslation();
    // Why a start from the tray or the palette would be refused right now, in the words the
    // refusal itself uses; none when it would go ahead.
    std::optional<QString> translationUnavailableReason() const;
    std::optional<QString> meetingRecordingUnavailableReason() const;
    std::optional<QString> resolvedMeetingAppDisplayNameForManualRecording() const;
    // The signal log, newest first: the logger's own list, told of by
    // observabilitySignalEventsChanged.
    const std::deque<ObservabilitySignalEvent>& observabilitySignalEvents() const;
    // The same with the application in front as a watch of the desktop keeps it, so that a
    // view refreshed many times a dictation does not ask the display server each time.
    std::optional<QString> resolvedMeetingAppDisplayNameForManualRecording(
        const std::optional<platform::RunningApplication>& frontmost) const;
    // Whether the dictation runtime is switched to live Deepgram for a translation run.
    bool isTranslationDictationRuntimeSwitched() const;

    // The live-translation preview.
    // The live stream's update while the preview is shown.
    void showLiveTranslationPreview(const LiveTranscriptionUpdate& update);
    void updateLiveTranslationPreviewSegments(const LiveTranscriptionUpdate& update);
    bool shouldShowLiveTranslationPreview() const;
    std::vector<LiveTranslationWindowSegment> liveTranslationWindowSegments() const;
    void clearLiveTranslationPreview();
    QString normalizedLiveTranslationOriginalTranscript() const;
    // At most 3500 characters, cut at the last white space when that keeps more than half.
    static QString boundedLiveTranslationPreviewChunk(const QString& text);

    // Translation sessions.
    std::optional<SessionRecordingSummaryRecord>
    persistLiveTranslationSessionIfNeeded(const QString& translatedTranscript,
                                          const std::optional<CompletedDictationEvent>& completedEvent,
                                          bool* saved = nullptr);
    static bool isTranslationSessionRecord(const SessionRecordingSummaryRecord& record);
    static std::optional<QString> sessionTranslationModeLabel(const SessionRecordingSummaryRecord& record);
    static QString sessionDisplayTitle(const SessionRecordingSummaryRecord& record);
    static std::optional<QString> sessionTranslatedTranscript(const SessionRecordingSummaryRecord& record);
    static QString sessionAgentTitle(const SessionRecordingSummaryRecord& record);
    static std::optional<QString> normalizedGlossaryTerm(const QString& value);
    // A medium date and a short time in the user's locale.
    static QString sessionStartDisplayText(const QDateTime& startedAt);

signals:
    void menuStateChanged();
    // The live session (its window, transcript, notes) and the controller's session state
    // (live preview, summary progress, warnings, diagnostics).
    void meetingSessionChanged();
    void hotkeyStateChanged(); // shortcuts, their warnings, the shortcut test
    void settingsChanged();    // modes, window style, checklist progress
    void modelStateChanged();  // model list, active model, warm-up
    void statusChanged();      // dictation status and the recovery warning
    void deliveryChanged();      // paste result, delivery receipt, undelivered text
    void resultDisplayChanged(); // the result text in the recording window
    void observabilitySignalEventsChanged();
    void resourceUsageChanged(); // the peak memory of transcriptions
    void dictationEventLogChanged();
    // Manual terms, learned entries, the learning switch.
    void glossaryChanged();
    // Clipboard history entries, their pins and the panel's search text.
    void clipboardHistoryChanged();
    void liveFeedbackChanged();    // level, elapsed time, input quality
    void microphoneStateChanged(); // devices, routing, warning, level test
    void providerAPIKeyStateChanged(); // key presence, the cached key's presence, key status
    void authStateChanged();
    // Translation key presence and status, the live-translation mode.
    void translationStateChanged();
    // Permission statuses, the Accessibility-dependent settings, the wizard's progress.
    void permissionStatusChanged();
    // The detection preferences and the application last detected.
    void meetingDetectionChanged();
    // A start (or another request of the user's) was refused; the reason and its fix are
    // the start-up error of the moment.
    void startRefused();

private:
    // The concerns kept in classes of their own work on the controller's state.
    friend class DictationAccountRuntime;
    friend class DictationCaptureStartRuntime;
    friend class DictationCaptureStopRuntime;
    friend class DictationGatewayRuntime;
    friend class DictationGeneralPreferencesRuntime;
    friend class DictationGlossaryRuntime;
    friend class DictationHistoriesRuntime;
    friend class DictationHotkeyRuntime;
    friend class DictationLiveCloudRuntime;
    friend class DictationLiveFeedbackRuntime;
    friend class DictationLiveTranslationPreviewRuntime;
    friend class DictationLocalModelRuntime;
    friend class DictationMeetingDetectionRuntime;
    friend class DictationMeetingSessionRuntime;
    friend class DictationMemoryFootprintRuntime;
    friend class DictationMicrophoneRuntime;
    friend class DictationModelDownloadRuntime;
    friend class DictationOnboardingRuntime;
    friend class DictationPermissionsRuntime;
    friend class DictationProcessingModeRuntime;
    friend class DictationStartupRuntime;
    friend class DictationStoredSessionsRuntime;
    friend class DictationTranscriptDeliveryRuntime;
    friend class DictationTranscriptionResultRuntime;
    friend class DictationTranslationRuntime;

    void setDictationUXState(const DictationUXState& state);
    void setMenuRecordingState(DictationRecordingState state);
    void publishObservabilitySignalEvents();
    // Result handling and delivery.
    void installTranscriptionResultHandler();
    void setLastPasteResult(const PasteResult& result);
    DeliveryWayContext deliveryWayContext() const;
    void setLatestTranscriptionDeliveryReceipt(
        const std::optional<TranscriptionDeliveryReceipt>& receipt);
    void recordActiveUtteranceStage(DictationStage stage,
                                    std::optional<DictationStageStatus> status,
                                    std::optional<DictationStageReason> reason);
    bool isDebugArtifactRetentionEnabled() const;
    // The recording window.
    void scheduleDeferredInitialRecordingWindowRefresh();
    RecordingWindowStyle effectiveRecordingWindowStyle() const;
    bool isTranslationShownInRecordingWindow() const;
    RecordingWindowContent translationRecordingWindowContent() const;
    void refreshDownloadedModelHealthIfNeeded();
    // The model id an offline selection names, else the active model; none for the cloud.
    std::optional<QString> offlineModelID(const TranscriptionModelSelection& selection) const;
    // Start-up services: audio retention, clipboard history and sequential paste, storage
    // footprint. Loaded with the other settings; started after the dictation shortcut.
    void loadStartupServiceSettings();
    void startStartupServices();
    // Meeting capture: the recorder's new segments go to the live session, and the capture
    // settings are read once.
    void installMeetingCapture();
    void saveMeetingCaptureSettings(const MeetingCaptureSettings& settings);

    Dependencies dependencies_;
    bool isRunningUnitTests_ = false;
    // What the desktop offers (see setDesktopSummary).
    QStringList desktopSummary_;
    // The constructor's own start-up steps.
    DictationStartupRuntime startup_{*this};
    // The shortcut's registration, queued key handlers, the start task and the shortcut test.
    DictationHotkeyRuntime hotkeys_{*this};
    // A finished dictation's event, event-log entry, history row and analytics event.
    DictationHistoriesRuntime histories_{*this};
    // The memory figure's reads, off the GUI thread.
    DictationMemoryFootprintRuntime memoryFootprint_{*this};
    QTimer* pendingMicrophoneHardwareRefreshTimer_ = nullptr;
    bool hasAppDidBecomeActiveObserver_ = false;
    // Delivery of an accepted text: smart insertion, else the clipboard and Ctrl+V.
    DictationTranscriptDeliveryRuntime delivery_{*this};
    // Stop and the transcription job hand-off.
    DictationCaptureStopRuntime stop_{*this};
    // Results in scheduling order, the handed-over utterances and the result text shown.
    DictationTranscriptionResultRuntime results_{*this};
    // The glossary, the learned entries, the writing styles and the watch of an inserted
    // text for the user's correction.
    DictationGlossaryRuntime glossary_{*this};
    // The start of a capture, and the utterance it made.
    DictationCaptureStartRuntime start_{*this};
    std::optional<ActiveDictationUtterance> activeDictationUtterance_;
    std::optional<quint64> pendingAutoPasteTargetWindowIdentifier_;
    // The realtime gateway: the shadow path and the gateway side of the terminal paths.
    DictationGatewayRuntime gateway_{*this};
    // Live cloud transcription during recording and the race of its final text at the stop.
    DictationLiveCloudRuntime liveCloud_{*this};
    // Live feedback while recording: level, silence and input quality.
    DictationLiveFeedbackRuntime recordingFeedback_{*this};
    // Microphone routing, the level test and the hardware observer.
    DictationMicrophoneRuntime microphone_{*this};
    // Processing mode, cloud selection and provider keys.
    DictationProcessingModeRuntime processing_{*this};
    // Model download: the downloader's task and the speed of its progress.
    DictationModelDownloadRuntime modelDownload_{*this};
    // The registry's records and their health, the active model and its warm-up.
    DictationLocalModelRuntime localModel_{*this};
    // The detector's reports and the wait for a detected application to use audio.
    DictationMeetingDetectionRuntime meetingDetection_{*this};
    // A meeting session's start and live status, its system-audio stream, and its finish,
    // save and recovery.
    DictationMeetingSessionRuntime meetingSession_{*this};
    bool isQuitting_ = false;
    // Stored sessions: the detail cache and the agent sessions linked to them.
    DictationStoredSessionsRuntime storedSessions_{*this};
    // The inputs of the ready checks and the setup centre, and the preset commands.
    DictationOnboardingRuntime onboarding_{*this};
    // Diagnostics: the meeting session still running (the last one that finished is published).
    std::optional<MeetingSessionDiagnosticsSnapshot> activeMeetingSessionDiagnosticsSnapshot_;
    // Permission statuses and the poll of the notification permission.
    DictationPermissionsRuntime permissions_{*this};
    // The session manager's watch and the signed-in user's identity.
    DictationAccountRuntime account_{*this};
    // The general preferences' loading and the silence auto-stop limits' store.
    DictationGeneralPreferencesRuntime generalPreferences_{*this};
    // Translation: the key, the live-translation settings and the runtime switch of a
    // translation capture.
    DictationTranslationRuntime translation_{*this};
    // The live-translation preview: the source segments, their translations and the loop
    // that requests them.
    DictationLiveTranslationPreviewRuntime liveTranslationPreview_{*this};
};

} // namespace rezuror
