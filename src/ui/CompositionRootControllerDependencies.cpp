// The controller's collaborators, taken from the services the root built.
#include "ui/CompositionRoot.h"

#include "account/AuthSessionManaging.h"

#include "app/X11GlobalHotkeyRegistrar.h"
#include "app/KnownHotkeyConflictChecker.h"
#include "app/LaunchConfigurator.h"
#include "app/UserDefaultsTaskbarPresentationPolicyStore.h"
#include "app/UserDefaultsHotkeySettingsStore.h"
#include "app/UserDefaultsPreferenceStores.h"
#include "app/UserDefaultsTranslationHotkeySettingsStore.h"
#include "audio/LatestDictationAudioStore.h"
#include "audio/SystemMicrophoneInputDeviceManager.h"
#include "audio/SystemMicrophoneLevelTester.h"
#include "ui/alerts/SystemMicrophonePermissionAlertPresenter.h"
#include "audio/SystemMicrophonePermissionController.h"
#include "audio/SystemRecordingFeedbackMonitor.h"
#include "audio/SystemSettingsOpener.h"
#include "audio/UserDefaultsMicrophoneInputSettingsStore.h"
#include "cloud/ProviderAPIKeyStoring.h"
#include "cloud/ProviderConnectionTesterResolving.h"
#include "cloud/UserDefaultsCloudSTTModelSettingsStore.h"
#include "cloud/UserDefaultsCloudSTTProviderSettingsStore.h"
#include "sessions/SQLiteSessionRecordingSummaryStore.h"
#include "translation/TranscriptTranslationAPIKeyProviding.h"
#include "translation/TranslationAPIKeyStoring.h"
#include "translation/UserDefaultsLiveTranslationSettingsStore.h"
#include "delivery/AccessibilityDependentSettingsModel.h"
#include "delivery/AppContextAtSpiReading.h"
#include "delivery/ClipboardHistory.h"
#include "delivery/ClipboardHistorySequentialPaste.h"
#include "delivery/EditFeedbackSettings.h"
#include "delivery/SmartInsertionCoordinator.h"
#include "delivery/SystemAccessibilityPermissionController.h"
#include "delivery/SystemAppContextProvider.h"
#include "meetings/SystemMeetingLaunchPromptPresenter.h"
#include "meetings/MeetingAppAudioActivityDetector.h"
#include "meetings/MeetingAppDetecting.h"
#include "meetings/UserDefaultsMeetingDetectionSettingsStore.h"
#include "meetings/SystemScreenRecordingPermissionController.h"
#include "onboarding/PermissionSetupWizardProgressStoring.h"
#include "delivery/SystemForegroundAppContextProvider.h"
#include "delivery/SystemTranscriptionNotificationPresenters.h"
#include "delivery/SystemTranscriptionOutputHandler.h"
#include "delivery/UserDefaultsPasteTestMatrixStore.h"
#include "cloud/CloudSpeechToTextTranscriberResolving.h"
#include "models/ModelSelectionSessionChunkTranscriber.h"
#include "transcription/SystemExternalCommandExecutor.h"
#include "translation/TranscriptTranslating.h"
#include "translation/TranscriptTranslationAPIKeyProviding.h"
#include "platform/workspace/XdgOpen.h"
#include "platform/foundation/StandardLocations.h"
#include "refinement/CLIAppRuleStoring.h"
#include "sessions/CLISessionSummarizer.h"
#include "sessions/SQLiteSessionRecordingSummaryStore.h"
#include "sessions/FileSystemAgentSessionWorkspaceManager.h"
#include "sessions/SQLiteAgentSessionStore.h"
#include "transcription/WhisperCppModelTranscriber.h"
#include "dictation/RecordingWindowPresenting.h"
#include "gateway/UserDefaultsDictationRealtimeSettingsStore.h"
#include "meetings/UserDefaultsSessionSilencePromptSettingsStore.h"
#include "meetings/UserDefaultsMeetingWindowSettingsStore.h"
#include "meetings/MeetingSessionCoordinator.h"
#include "meetings/SessionRecordingManager.h"
#include "meetings/UserDefaultsMeetingCaptureSettingsStore.h"
#include "meetings/UserDefaultsSilenceAutoStopSettingsStore.h"
#include "models/AppSupportDownloadedModelStore.h"
#include "models/FileDataModelWarmUpManager.h"
#include "models/URLSessionModelDownloader.h"
#include "models/UserDefaultsActiveModelStore.h"
#include "models/UserDefaultsModeModelSelectionSettingsStore.h"
#include "models/UserDefaultsModelWarmUpSettingsStore.h"
#include "models/UserDefaultsNotesBackendSettingsStore.h"
#include "models/WhisperModelAvailabilityChecker.h"
#include "models/WhisperModelCatalogProvider.h"
#include "onboarding/OnboardingChecklistProgressStoring.h"
#include "platform/audio/AudioHardware.h"
#include "refinement/UserDefaultsGlossaryTermsStore.h"
#include "refinement/UserDefaultsWritingStyleSettingsStore.h"
#include "storage/AnalyticsConsentSettingsStoring.h"
#include "storage/AnalyticsTracking.h"
#include "storage/DefaultLocalStateRecoveryManager.h"
#include "storage/DefaultLocalStorageFootprintService.h"
#include "storage/DictationEventLog.h"
#include "storage/PersistentObservabilitySignalLogger.h"
#include "storage/SQLiteLocalStorageStore.h"
#include "transcription/CPUInferenceBackendProvider.h"
#include "transcription/RealtimeDictationCoordinator.h"
#include "transcription/SystemPowerSourceProvider.h"
#include "transcription/SystemTranscriptionJobScheduler.h"
#include "transcription/ProcSelfMemoryFootprintProvider.h"
#include "transcription/UserDefaultsCloudFeatureSettingsStore.h"
#include "transcription/UserDefaultsProcessingModeSettingsStore.h"
#include "transcription/UserDefaultsRecordingModeSettingsStore.h"

#include <QUrl>

#include <utility>

namespace rezuror {

// Gathers the collaborators of the dictation menu controller into one value, reading members that
// have to be built before the call. Entries taken with get() or an address-of are borrowed, so
// these services, and the settings opener passed in, must outlive whoever uses the result. A few
// entries are callables instead: they run later, and those that build pipelines or transcribers
// hold their own copies of what they need. Some values are read once, here, and do not follow
// later changes. Calls are not interchangeable, because only the first one hands over the keyring
// reading made at start.
DictationMenuController::Dependencies
DictationServices::controllerDependencies(AppSettingsWindowOpening& appSettingsOpener)
{
    DictationMenuController::Dependencies d;
    // The address of the defaults object itself is handed over, so code holding the result reads
    // and writes the same settings object as these services, not a copy.
    d.userDefaults = &standardDefaults;
    d.localStateRecoveryManager = localStateRecoveryManager.get();
    d.hotkeySettingsStore = hotkeySettingsStore.get();
    d.translationHotkeySettingsStore = translationHotkeySettingsStore.get();
    d.recordingModeSettingsStore = recordingModeSettingsStore.get();
    d.processingModeSettingsStore = processingModeSettingsStore.get();
    d.onboardingChecklistProgressStore = onboardingChecklistProgressStore.get();
    d.hotkeyRegistrar = hotkeyRegistrar;
    d.hotkeyConflictChecker = hotkeyConflictChecker.get();
    d.modelCatalog = modelCatalog.get();
    d.downloadedModelStore = downloadedModelStore.get();
    d.modelAvailabilityChecker = modelAvailabilityChecker.get();
    d.activeModelStore = activeModelStore.get();
    d.modelWarmUpManager = modelWarmUpManager.get();
    d.analyticsTracker = analyticsTracker.get();
    d.analyticsConsentSettingsStore = analyticsConsentStore.get();
    d.translationAPIKeyStore = translationAPIKeyStore.get();
    d.transcriptTranslationAPIKeyProvider = transcriptTranslationAPIKeyProvider.get();
    // The live preview borrows the same translator object that the meeting transcriber factory
    // below captures. Replacing it for one of them alone would leave the two working through
    // different translators.
    d.liveTranslationPreviewTranslator = transcriptTranslator.get();
    d.liveTranslationSettingsStore = liveTranslationSettingsStore.get();
    d.sessionRecordingStore = sessionRecordingStore.get();
    d.agentSessionStore = agentSessionStore.get();
    d.agentSessionWorkspaceManager = agentSessionWorkspaceManager.get();
    // The workspace manager is dereferenced here rather than merely passed along, so it must exist
    // by now; a null one would fail at this line. The root is read once and stored beside the
    // manager.
    d.agentWorkspacesRoot = agentSessionWorkspaceManager->workspacesRoot();
    d.taskbarPresentationPolicyStore = taskbarPresentationPolicyStore.get();
    // This callable captures the services object itself, so it must not be called after that
    // object is gone. The activation object is looked up at call time, which lets it be set after
    // this function has run. While it is null the result is false and no policy is applied;
    // otherwise the result is whatever the configurator reports.
    d.taskbarPresentationPolicyApplicator = [this](TaskbarPresentationPolicy policy) {
        return applicationActivation &&
               LaunchConfigurator::applyTaskbarPolicy(policy, *applicationActivation);
    };
    d.authSessionManager = authSessionManager.get();
    // The question is answered now and the answer stored. If the conditions behind it change
    // later, a result already handed out keeps the old value.
    d.requiresAuthGate = requiresAuthGate();
    // The opener belongs to the caller, not to these services. Only its address is kept, so a
    // temporary must not be passed in.
    d.appSettingsOpener = &appSettingsOpener;

    // Stop and the transcription job hand-off.
    d.latestDictationAudioStore = latestDictationAudioStore.get();
    d.realtimeDictationCoordinator = realtimeDictationCoordinator.get();
    d.dictationLanguageSettingsStore = dictationLanguageSettingsStore.get();
    d.cliAgentSettingsStore = cliAgentSettingsStore.get();

    // Result handling, delivery, histories and lifecycle hooks.
    d.transcriptionJobScheduler = transcriptionJobScheduler.get();
    d.recordingWindowPresenter = recordingWindowPresenter.get();
    d.transcriptionOutputHandler = transcriptionOutputHandler.get();
    d.smartInsertionCoordinator = smartInsertionCoordinator.get();
    d.fieldInsertion = platform.fieldInsertion.get();
    d.fieldInsertionWorker = platform.fieldInsertionWorker.get();
    // Asks the pasteboard once and stores the answer as a plain value, so the pasteboard must be
    // present at this point even though the pointer itself is not passed on here.
    d.clipboardServedWithoutFocus = platform.pasteboard->servesOtherProgramsWithoutFocus();
    d.transcriptionReadyNotificationPresenter = transcriptionReadyNotificationPresenter.get();
    d.transcriptionFailureNotificationPresenter = transcriptionFailureNotificationPresenter.get();
    d.foregroundAppContextProvider = foregroundAppContextProvider.get();
    d.accessibilityPermissionController = accessibilityPermissionController.get();
    d.accessibilityDependentSettingsModel = accessibilityDependentSettingsModel.get();
    d.clipboardHistory = clipboardHistory.get();
    d.dictationEventLog = dictationEventLog.get();
    d.debugArtifactRetentionSettingsStore = debugArtifactRetentionSettingsStore.get();
    d.localStorageStore = localStorageStore.get();
    d.observabilitySignalLogger = signalLogger.get();
    d.memoryFootprintProvider = memoryFootprintProvider.get();
    d.realtimeSettingsStore = realtimeSettingsStore.get();
    d.dictationV2ShadowSession = dictationV2ShadowSession;
    d.appContextProvider = appContextProvider.get();

    // Start of dictation, live feedback and microphone routing.
    d.recordingFeedbackMonitor = recordingFeedbackMonitor.get();
    d.microphoneInputDeviceManager = microphoneInputDeviceManager.get();
    d.microphoneInputSettingsStore = microphoneInputSettingsStore.get();
    d.microphonePermissionController = microphonePermissionController.get();
    d.microphonePermissionAlertPresenter = microphonePermissionAlertPresenter.get();
    d.microphoneLevelTester = microphoneLevelTester.get();
    d.silenceAutoStopSettingsStore = silenceAutoStopSettingsStore.get();
    d.sessionSilencePromptSettingsStore = sessionSilencePromptSettingsStore.get();
    d.systemSettingsOpener = systemSettingsOpener.get();
    d.sessionSummarizer = sessionSummarizer.get();
    d.cliAppRuleStore = cliAppRuleStore.get();
    d.pendingSessionSummaries = pendingSessionSummaries.get();
    // Every session gets a transcriber of its own in the engine its start chose; it keeps
    // the services it works through alive for as long as the session holds it. Meeting
    // chunks are never translated.
    d.meetingSessionChunkTranscriberFactory =
        [model = modelTranscriber, keys = providerAPIKeyStore,
         translationKeys = transcriptTranslationAPIKeyProvider, resolver = cloudSpeechToTextTranscriberResolver,
         translator = transcriptTranslator,
         executor = externalCommandExecutor](const SessionChunkTranscriptionMode& mode)
        -> std::shared_ptr<SessionChunkTranscribing> {
        // The transcriber takes its services by dereferenced pointer, which by itself keeps none
        // of them alive; the holder below covers that. Translation is switched off through the
        // mode argument, yet a translator and its keys are still required by the constructor. The
        // temporary directory is looked up again for each session, and when none is available an
        // empty path is passed instead of the factory failing.
        auto transcriber = std::make_shared<ModelSelectionSessionChunkTranscriber>(
            mode, LiveTranslationMode::disabled(), *model, *keys, *translationKeys, *resolver, *translator,
            *executor, platform::StandardLocations::privateTemporaryDirectory().value_or(QString()));
        // Ties the transcriber and the services it refers to into a single allocation with one
        // lifetime. Each decltype names the captured pointer's own type, so the tuple stores
        // owning copies and not references into the factory's captures. A session can therefore go
        // on after the factory itself has been destroyed.
        struct Holder {
            std::shared_ptr<ModelSelectionSessionChunkTranscriber> transcriber;
            std::tuple<decltype(model), decltype(keys), decltype(translationKeys), decltype(resolver),
                       decltype(translator), decltype(executor)>
                services;
        };
        // The braces follow the tuple's order: model, keys, translation keys, resolver,
        // translator, executor. A service added to the transcriber's arguments belongs in the
        // tuple and in this list too, or nothing here would keep it alive.
        auto holder = std::make_shared<Holder>(
            Holder{transcriber, {model, keys, translationKeys, resolver, translator, executor}});
        // This is the aliasing constructor of shared_ptr: the result points at the transcriber but
        // counts references on the holder. For example, if a session takes two copies and drops
        // one, the holder and its services remain; dropping the second releases them together.
        // Returning the transcriber's own pointer would compile as well, but would let the
        // services go early.
        return std::shared_ptr<SessionChunkTranscribing>(holder, holder->transcriber.get());
    };
    d.sessionRecordingManager = sessionRecordingManager.get();
    d.meetingSessionCoordinator = meetingSessionCoordinator.get();
    d.meetingSessionJournal = meetingSessionJournal.get();
    d.meetingSessionRecovery = meetingSessionRecovery.get();
    d.meetingCaptureSettingsStore = meetingCaptureSettingsStore.get();
    d.meetingWindowSettingsStore = meetingWindowSettingsStore.get();
    // A borrowed pointer, unlike the audio activity probe further down, which captures its own
    // copy of the same hardware handle.
    d.audioHardware = platform.audioHardware.get();
    d.appContextAtSpiReader = selectedTextAtSpiReader.get();
    d.selectedTextSnippetCharacterLimit = 500;
    d.glossaryTermsStore = glossaryTermsStore.get();
    d.editFeedbackSettingsStore = editFeedbackSettingsStore.get();
    d.editFeedbackObserver = editFeedbackObserver.get();
    d.pasteTestMatrixStore = pasteTestMatrixStore.get();
    d.writingStyleSettingsStore = writingStyleSettingsStore.get();

    // Processing mode, provider keys and models.
    d.providerAPIKeyStore = providerAPIKeyStore.get();
    // The exchange returns the old flag and sets it in one step. On the first call it yields
    // false, so the block runs; on a second call it yields true, and both callables stay as the
    // default-built result left them. Code using them must therefore cope with their being unset.
    if (!std::exchange(keyringReadAtStartTaken, true)) {
        // The callable keeps its own copy of the reading and asks for the result only when
        // invoked, so filling in this value does not itself ask for the keys.
        d.providerAPIKeysAtStart = [read = keyringReadAtStart] { return read.result().providerAPIKeys; };
        // Draws on the same reading as the provider keys but returns only the presence
        // information, not the translation key.
        d.translationAPIKeyPresenceAtStart = [read = keyringReadAtStart] {
            return read.result().translationAPIKeyPresence;
        };
    }
    // A dictation's live stream: no speaker separation.
    d.liveCloudTranscriptionPipelineFactory =
        [network = networkSession, endpoints = cloudEndpoints](
            CloudSTTProvider provider, CloudSTTModel model, const QString& apiKey,
            const std::optional<QString>& sourceLanguageCode, const QStringList& keyterms,
            LiveTranscriptionUpdateHandler onUpdate)
        -> std::expected<std::shared_ptr<LiveCloudTranscribing>, LivePipelineError> {
        // The false is the speaker separation switch. Language and key terms go through as the
        // caller gave them. The update handler is moved in, so it must not be used after this
        // call.
        auto made = LiveCloudTranscriptionPipeline::make(provider, model, apiKey,
                                                         sourceLanguageCode, keyterms, false,
                                                         std::move(onUpdate), endpoints, network);
        // A failed build is reported through the returned error, and the caller gets no pipeline
        // to start.
        if (!made)
            return std::unexpected(made.error());
        // Moves ownership out of the local result and narrows it to the interface used for
        // dictation. The check above must come first, since there is a value to move only on
        // success.
        return std::shared_ptr<LiveCloudTranscribing>(std::move(*made));
    };
    // A cloud meeting's system audio: no source language, no key terms, speakers told apart.
    d.meetingSystemAudioStreamingPipelineFactory =
        [network = networkSession, endpoints = cloudEndpoints](CloudSTTProvider provider, CloudSTTModel model,
                                                               const QString& apiKey,
                                                               LiveTranscriptionUpdateHandler onUpdate)
        -> std::expected<std::shared_ptr<MeetingSystemAudioStreaming>, LivePipelineError> {
        // Same builder as for dictation with three arguments fixed: nullopt for the language, an
        // empty list for the key terms and true for speaker separation. The caller can choose only
        // provider, model, key and handler.
        auto made = LiveCloudTranscriptionPipeline::make(provider, model, apiKey, std::nullopt, {}, true,
                                                         std::move(onUpdate), endpoints, network);
        if (!made)
            return std::unexpected(made.error());
        // The same kind of pipeline is handed out here under the meeting audio interface instead
        // of the dictation one.
        return std::shared_ptr<MeetingSystemAudioStreaming>(std::move(*made));
    };
    d.providerConnectionTesterResolver = providerConnectionTesterResolver.get();
    d.cloudSTTProviderSettingsStore = cloudSTTProviderStore.get();
    d.cloudSTTModelSettingsStore = cloudSTTModelStore.get();
    d.cloudFeatureSettingsStore = cloudFeatureSettingsStore.get();
    d.modeModelSelectionSettingsStore = modeModelSelectionSettingsStore.get();
    d.notesBackendSettingsStore = notesBackendSettingsStore.get();
    d.modelDownloader = modelDownloader.get();
    d.modelWarmUpSettingsStore = modelWarmUpSettingsStore.get();
    d.powerSourceProvider = powerSourceProvider.get();
    d.inferenceBackendProvider = inferenceBackendProvider.get();
    // A steady clock never runs backwards and ignores changes to the system time, so differences
    // between two readings stay valid as elapsed time. Its values cannot be read as dates.
    d.modelDownloadClock = [] {
        return std::chrono::steady_clock::now();
    };

    // Start-up services: audio retention, clipboard history and sequential paste, footprint.
    d.audioArtifactRetentionSettingsStore = audioArtifactRetentionSettingsStore.get();
    d.applicationSupportRoot = applicationSupportRoot;
    d.clipboardHistorySequentialPaste = clipboardHistorySequentialPaste.get();
    // One service fills both roles, this one for summaries and the next for actions, so both
    // entries must keep pointing at the same object if they are to share its state.
    d.localStorageFootprintSummarizer = localStorageFootprintService.get();
    d.localStorageFootprintActionPerformer = localStorageFootprintService.get();
    // The argument is a plain path, not a URL. Converting it with fromLocalFile keeps characters
    // such as # or % as part of the name; parsed as a URL, a folder called "notes#1" would lose
    // everything from the # on.
    d.openFolder = [](const QString& folder) {
        platform::XdgOpen::open(QUrl::fromLocalFile(folder));
    };

    // Diagnostics and permissions.
    d.applicationInformation = {applicationIdentifier, QStringLiteral(REZUROR_VERSION),
                                QStringLiteral(REZUROR_VERSION)};
    d.screenRecordingPermissionController = screenRecordingPermissionController.get();
    d.meetingLaunchPromptPresenter = meetingLaunchPromptPresenter.get();
    d.meetingAppDetector = meetingAppDetector.get();
    d.meetingDetectionSettingsStore = meetingDetectionSettingsStore.get();
    d.workspaceApplications = platform.workspaceApplications.get();
    d.workspace = platform.workspace.get();
    // Holds its own copy of the hardware handle, so the probe does not depend on the services
    // object. The detector is asked afresh on each call, with the identifiers given for that call.
    d.meetingAudioActivityProbe = [hardware = platform.audioHardware](const QSet<QString>& identifiers) {
        return MeetingAppAudioActivityDetector::activeApplicationIdentifier(*hardware, identifiers);
    };
    d.permissionSetupWizardProgressStore = permissionSetupWizardProgressStore.get();
    // The microphone alert presenter is reused here, so this entry and the microphone one above
    // are the same object seen through two roles.
    d.meetingNotificationPermissionAlertPresenter = microphonePermissionAlertPresenter.get();

    d.isRunningUnitTests = isRunningUnitTests;
    // Returned by value, so the caller owns the set and its callables, while the objects behind
    // the borrowed pointers stay with their owners.
    return d;
}

} // namespace rezuror
