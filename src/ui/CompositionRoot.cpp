/*
 * Builds the program's long-lived services and wires them together. PlatformServices::system picks
 * the desktop backends for the session type; the DictationServices constructor takes them with the
 * settings and build values and creates the storage, audio, meeting, transcription, delivery,
 * shortcut, account and analytics objects. Many of these are given a reference or raw pointer to
 * an object built earlier, so the order of the statements matters. A keyring read runs on a worker
 * thread from early in the constructor, and the destructor waits for it. Sign-in is set up before
 * the gateway session, which gets its tokens through it.
 */
#include "ui/CompositionRoot.h"

#include "account/AuthKeyringStorage.h"
#include "account/DevelopmentBypassAuthSessionManager.h"
#include "account/SupabaseAuthClient.h"
#include "account/SupabaseAuthSessionManager.h"
#include "account/SupabaseEnvironment.h"
#include "app/AppLaunchConfiguration.h"
#include "app/BuildSettings.h"
#include "app/DesktopPortalGlobalHotkeyRegistrar.h"
#include "app/X11GlobalHotkeyRegistrar.h"
#include "app/KnownHotkeyConflictChecker.h"
#include "app/UserDefaultsTaskbarPresentationPolicyStore.h"
#include "app/UserDefaultsHotkeySettingsStore.h"
#include "app/UserDefaultsPreferenceStores.h"
#include "app/UserDefaultsTranslationHotkeySettingsStore.h"
#include "audio/DictationRecordingSamples.h"
#include "audio/LatestDictationAudioStore.h"
#include "audio/SystemMicrophoneInputDeviceManager.h"
#include "audio/SystemMicrophoneLevelTester.h"
#include "ui/alerts/SystemMicrophonePermissionAlertPresenter.h"
#include "audio/SystemMicrophonePermissionController.h"
#include "audio/SystemRecordingFeedbackMonitor.h"
#include "audio/SystemSettingsOpener.h"
#include "audio/UserDefaultsMicrophoneInputSettingsStore.h"
#include "cloud/CloudProviderEndpoints.h"
#include "cloud/DefaultCloudSpeechToTextTranscriberResolver.h"
#include "cloud/KeyringProviderAPIKeyStore.h"
#include "cloud/ProviderConnectionTesters.h"
#include "cloud/UserDefaultsCloudSTTModelSettingsStore.h"
#include "cloud/UserDefaultsCloudSTTProviderSettingsStore.h"
#include "delivery/AccessibilityDependentSettingsModel.h"
#include "delivery/AppContextClock.h"
#include "delivery/ClipboardHistory.h"
#include "delivery/ClipboardHistoryEntry.h"
#include "delivery/ClipboardHistorySequentialPaste.h"
#include "delivery/EditFeedbackSettings.h"
#include "delivery/SelectedTextContextProviding.h"
#include "delivery/SmartInsertionBudgets.h"
#include "delivery/SmartInsertionCoordinator.h"
#include "delivery/SystemAccessibilityPermissionController.h"
#include "meetings/SystemMeetingLaunchPromptPresenter.h"
#include "meetings/WorkspaceMeetingAppDetector.h"
#include "meetings/UserDefaultsMeetingDetectionSettingsStore.h"
#include "onboarding/PermissionSetupWizardProgressStoring.h"
#include "delivery/SystemAppContextAtSpiReadWorker.h"
#include "delivery/SystemAppContextAtSpiReader.h"
#include "delivery/SystemAppContextProvider.h"
#include "delivery/SystemEditFeedbackObserver.h"
#include "delivery/SystemForegroundAppContextProvider.h"
#include "delivery/SystemSmartInsertionAtSpiClient.h"
#include "delivery/SystemSmartInsertionAtSpiSelectionReplacer.h"
#include "delivery/SystemSmartInsertionTargetCaptor.h"
#include "delivery/SystemTranscriptionNotificationPresenters.h"
#include "delivery/SystemTranscriptionOutputHandler.h"
#include "delivery/UserDefaultsAccessibilityDependentSettingsStore.h"
#include "delivery/UserDefaultsClipboardHistorySequentialPasteHotkeySettingsStore.h"
#include "delivery/UserDefaultsClipboardHistorySequentialPasteSettingsStore.h"
#include "delivery/UserDefaultsClipboardHistoryStore.h"
#include "delivery/UserDefaultsPasteTestMatrixStore.h"
#include "dictation/GatewayTerminalBridge.h"
#include "dictation/RecordingWindowPresenting.h"
#include "dictation/RecordingWindowSettingsStores.h"
#include "gateway/AuthSessionDictationV2AccessTokenProvider.h"
#include "gateway/DictationV2Session.h"
#include "gateway/URLSessionDictationV2SocketConnector.h"
#include "gateway/UserDefaultsDictationRealtimeSettingsStore.h"
#include "meetings/PulseAudioSinkInputSystemAudioCapture.h"
#include "meetings/HeuristicMeetingSpeakerDiarizer.h"
#include "meetings/WhisperSessionChunkTranscriber.h"
#include "meetings/SystemSessionAudioCapture.h"
#include "meetings/UserDefaultsMeetingSpeakerSettingsStore.h"
#include "meetings/UserDefaultsSessionSilencePromptSettingsStore.h"
#include "meetings/FileSystemSessionNotesDraftStore.h"
#include "meetings/MeetingSessionCoordinator.h"
#include "meetings/MeetingSessionJournal.h"
#include "dictation/MeetingSessionRecovery.h"
#include "sessions/PendingSessionSummaries.h"
#include "meetings/SessionRecordingManager.h"
#include "meetings/SystemAudioAssetWriter.h"
#include "meetings/SystemScreenRecordingPermissionController.h"
#include "meetings/UserDefaultsMeetingCaptureSettingsStore.h"
#include "meetings/UserDefaultsMeetingWindowSettingsStore.h"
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
#include "platform/accessibility/AtSpiAccessibility.h"
#include "platform/audio/PulseAudioHardware.h"
#include "platform/foundation/StandardLocations.h"
#include "platform/input/RemoteDesktopPortalPasteKeystrokeSynthesizer.h"
#include "platform/input/WaylandVirtualKeyboardPasteKeystrokeSynthesizer.h"
#include "platform/input/XTestPasteKeystrokeSynthesizer.h"
#include "platform/keyring/SecretServiceKeyring.h"
#include "platform/network/NetworkSession.h"
#include "ui/alerts/WarningAlert.h"
#include "platform/notifications/FreedesktopNotificationCenter.h"
#include "platform/pasteboard/QtClipboardPasteboard.h"
#include "platform/pasteboard/WaylandDataControlPasteboard.h"
#include "platform/workspace/ProcessWorkspaceApplicationEvents.h"
#include "platform/workspace/AtSpiWorkspace.h"

#include <QDeadlineTimer>
#include "delivery/AtSpiFieldInsertion.h"
#include "delivery/AtSpiFieldInsertionWorker.h"
#include "platform/workspace/X11FrontmostApplicationWatch.h"
#include "platform/workspace/X11Workspace.h"
#include "platform/workspace/X11WorkspaceApplicationEvents.h"
#include "refinement/CLIAgentDetector.h"
#include "refinement/CLIAgentProbeTester.h"
#include "refinement/UserDefaultsCLIAgentSettingsStore.h"
#include "refinement/UserDefaultsCLIAppRuleStore.h"
#include "refinement/UserDefaultsGlossaryTermsStore.h"
#include "refinement/UserDefaultsWritingStyleSettingsStore.h"
#include "sessions/AgentSessionWorkspaceLatestTranscriptSyncer.h"
#include "sessions/CLISessionSummarizer.h"
#include "sessions/FileSystemAgentSessionWorkspaceManager.h"
#include "sessions/FileSystemSessionSummaryAgentWorkspaceManager.h"
#include "sessions/SQLiteAgentSessionStore.h"
#include "sessions/SQLiteSessionRecordingSummaryStore.h"
#include "storage/AnalyticsClient.h"
#include "storage/AnalyticsConsentSettingsStoring.h"
#include "storage/AnalyticsTracking.h"
#include "storage/DefaultLocalStateRecoveryManager.h"
#include "storage/DefaultLocalStorageFootprintService.h"
#include "storage/DictationEventLog.h"
#include "storage/DictationEventLogDateProviding.h"
#include "storage/JsonLinesObservabilitySignalEventStore.h"
#include "storage/ObservabilitySignalEventStoring.h"
#include "storage/ObservabilitySignalLogging.h"
#include "storage/PersistentObservabilitySignalLogger.h"
#include "storage/PostHogAnalyticsTracker.h"
#include "storage/SQLiteLocalStorageStore.h"
#include "storage/UserDefaultsDictationEventLogStore.h"
#include "transcription/CPUInferenceBackendProvider.h"
#include "transcription/DeterministicSemanticTranscriptCleaner.h"
#include "transcription/NotesRewriteInstruction.h"
#include "transcription/RealtimeDictationCoordinator.h"
#include "transcription/SystemExternalCommandExecutor.h"
#include "transcription/SystemPowerSourceProvider.h"
#include "transcription/SystemTranscriptionJobScheduler.h"
#include "transcription/ProcSelfMemoryFootprintProvider.h"
#include "transcription/UserDefaultsCloudFeatureSettingsStore.h"
#include "transcription/UserDefaultsProcessingModeSettingsStore.h"
#include "transcription/UserDefaultsRecordingModeSettingsStore.h"
#include "transcription/WhisperContextCache.h"
#include "transcription/WhisperCppModelTranscriber.h"
#include "translation/DefaultTranscriptTranslationAPIKeyProvider.h"
#include "translation/GoogleTranscriptTranslator.h"
#include "translation/KeyringTranslationAPIKeyStore.h"
#include "translation/TranscriptTranslating.h"
#include "translation/UserDefaultsLiveTranslationSettingsStore.h"
#include "translation/TranscriptTranslationAPIKeyProviding.h"
#include "ui/ObservabilityLocalTranscriptionSignalLogger.h"
#include "ui/SystemAccessibilityPermissionAlertPresenter.h"
#include "ui/recording/SystemRecordingWindowPresenter.h"

#include <QDBusConnection>
#include <QDir>
#include <QProcessEnvironment>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace rezuror {

// Picks the implementations by session type. What does not depend on the session is set outside
// the branch. The field insertion and its worker are assigned only in the Wayland branch, and the
// frontmost-application watch only in the X11 one, so code that uses these members must expect
// them to be unset.
PlatformServices PlatformServices::system()
{
    PlatformServices services;
    services.audioHardware = std::make_shared<platform::PulseAudioHardware>();
    services.pasteboard = systemPasteboard(QProcessEnvironment::systemEnvironment());
    // Holds for the X11 branch; the Wayland branch replaces it on both of its paths.
    services.keystrokes = std::make_shared<platform::XTestPasteKeystrokeSynthesizer>();
    auto accessibility = std::make_shared<platform::AtSpiAccessibility>();
    services.accessibility = accessibility;
    // Under a Wayland compositor the X server, if there is one, sees only its own clients:
    // which window has focus comes from the accessibility bus, and the text goes into the
    // focused field through it, as no paste keys reach a Wayland client.
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
        qEnvironmentVariableIsEmpty("DISPLAY")) {
        // Followed from the start, so that the focus is known at the first press without
        // asking every application on the bus for its windows.
        accessibility->followFocus(QDeadlineTimer(std::chrono::seconds(2)));
        // The workspace and the field insertion are built on the same AtSpiAccessibility that has
        // just been told to follow the focus, and `services.accessibility` holds it too. A second
        // instance here would not have had that call.
        services.workspace = std::make_shared<platform::AtSpiWorkspace>(accessibility);
        services.workspaceApplications = std::make_shared<platform::ProcessWorkspaceApplicationEvents>();
        // Its presence also tells something: DictationServices passes `!platform.fieldInsertion`
        // to the accessibility permission controller, so setting or leaving out this member
        // changes what that controller is told.
        services.fieldInsertion = std::make_shared<AtSpiFieldInsertion>(accessibility);
        services.fieldInsertionWorker =
            std::make_shared<AtSpiFieldInsertionWorker>(services.fieldInsertion);
        // The paste keys for a field that shows the bus no text: the compositor's virtual
        // keyboard where it offers one (wlroots), else the desktop portal's RemoteDesktop
        // (GNOME, KDE), which says at the first paste whether it has a keyboard to give;
        // XTest would reach the X server's own clients only.
        auto virtualKeyboard =
            std::make_shared<platform::WaylandVirtualKeyboardPasteKeystrokeSynthesizer>();
        // Asked once, so the choice holds for the life of these services. When the virtual
        // keyboard is taken, no portal object is created, and the cast to it in the
        // DictationServices constructor gives null: no restore token is then read or kept.
        if (virtualKeyboard->isAvailable())
            services.keystrokes = virtualKeyboard;
        else
            services.keystrokes =
                std::make_shared<platform::RemoteDesktopPortalPasteKeystrokeSynthesizer>(
                    QDBusConnection::sessionBus(),
                    platform::RemoteDesktopPortalPasteKeystrokeSynthesizer::Storage{},
                    platform::RemoteDesktopPortalPasteKeystrokeSynthesizer::Timing{});
    } else {
        // The workspace, the application events and the frontmost watch share this one
        // X11Workspace, so it has to be built before the other two.
        auto workspace = std::make_shared<platform::X11Workspace>();
        services.workspace = workspace;
        services.workspaceApplications = std::make_shared<platform::X11WorkspaceApplicationEvents>(workspace);
        services.frontmostApplicationWatch = platform::X11FrontmostApplicationWatch::create(workspace);
    }
    services.notificationCenter = std::make_shared<platform::FreedesktopNotificationCenter>();
    services.keychain = std::make_shared<platform::SecretServiceKeyring>();
    return services;
}

// Tries the Wayland data-control clipboard first and falls back to Qt's, so the result is never
// null. The environment is a parameter and not read from the process, so a caller can choose the
// session it describes.
std::shared_ptr<platform::Pasteboard>
PlatformServices::systemPasteboard(const QProcessEnvironment& environment)
{
    // Either variable is enough. With XDG_SESSION_TYPE "x11" and WAYLAND_DISPLAY "wayland-0" the
    // Wayland clipboard is tried, although system() then takes its X11 branch if DISPLAY is set.
    // An empty WAYLAND_DISPLAY counts as unset.
    const bool wayland =
        environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland") ||
        !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    if (wayland) {
        auto dataControl = std::make_shared<platform::WaylandDataControlPasteboard>(
            environment.value(QStringLiteral("WAYLAND_DISPLAY")));
        // Building the object does not settle whether it can be used, so it is asked. On failure
        // it lives on until the message below has read its error, and is released at the end of
        // the block, before the Qt clipboard is made.
        if (dataControl->isValid())
            return dataControl;
        qInfo("The Wayland clipboard is not ours without the focus (%s): it is left to the "
              "toolkit%s.",
              qUtf8Printable(dataControl->error()),
              environment.value(QStringLiteral("DISPLAY")).isEmpty()
                  ? ""
                  : ", and served to X11 programs by our own selection owner");
    }
    // Reached in a plain X11 session and after a failed Wayland attempt alike, hence an option
    // that covers Xwayland too.
    return std::make_shared<platform::QtClipboardPasteboard>(
        platform::QtClipboardPasteboard::X11Selections::alsoUnderXwayland);
}

// Assembles the services on the calling thread, in an order where a statement uses what was set
// above it or in the initializer list. `inputs` is taken by value and only its platform is moved
// out: the other inputs stay usable through the body and in makeAuthSessionManager, while the
// platform services must be reached through the member `platform`, not through `inputs.platform`.
DictationServices::DictationServices(Inputs inputs)
    : standardDefaults(inputs.standardDefaults),
      choices(CompositionChoices::make(inputs.buildValues, inputs.developmentBypass)),
      platform(std::move(inputs.platform)), whisperContextCache(WhisperContextCache::shared()),
      isRunningUnitTests(inputs.isRunningUnitTests)
{
    // The lambdas below capture this reference and outlive the constructor. They refer to the
    // settings object itself and not to the local name, so they stay valid for as long as that
    // object does.
    auto& defaults = standardDefaults;
    // The desktop's grant of the paste keys is kept for the next run, so that it asks once.
    if (const auto portalKeys =
            std::dynamic_pointer_cast<platform::RemoteDesktopPortalPasteKeystrokeSynthesizer>(
                platform.keystrokes)) {
        // Static, so that both lambdas can use the key without capturing it and it is still there
        // when they run after the constructor.
        static const QString restoreTokenKey = QStringLiteral("remoteDesktopRestoreToken");
        // Only the portal synthesizer keeps a token; with XTest or the virtual keyboard the cast
        // above gives null and this is skipped. On a first run nothing is stored, so the default
        // QVariant turns into an empty string and the load function still has an answer.
        portalKeys->setStorage(
            {[&defaults] {
                 return defaults.object(restoreTokenKey).value_or(QVariant()).toString();
             },
             [&defaults](const QString& token) { defaults.set(restoreTokenKey, token); }});
    }
    // The channel steers more than the keyring. Being "dev" turns on developer diagnostics and the
    // realtime default, and, together with a development build, the fallback for the translation
    // key; it also names the channel folder given to the storage footprint service.
    const QString channel = AppLaunchConfiguration::resolvedKeyringChannel(
        inputs.applicationIdentifier, inputs.environment);
    // Without a given folder the root lies in the user's own data folder, as the stores'.
    applicationSupportRoot =
        inputs.applicationSupportDirectory
            ? AppLaunchConfiguration::applicationSupportRoot(inputs.applicationSupportDirectory,
                                                             inputs.applicationIdentifier,
                                                             inputs.environment)
            : AppLaunchConfiguration::applicationSupportRoot(inputs.applicationIdentifier,
                                                             inputs.environment);

    // The current and the legacy service name are resolved from the same identifier and
    // environment, so both belong to the same installation. The start-up read below captures this
    // local pointer, and so the worker holds the store by shared ownership and not through `this`.
    auto providerKeys = std::make_shared<KeyringProviderAPIKeyStore>(
        *platform.keychain, defaults,
        AppLaunchConfiguration::resolvedKeyringService(
            KeyringProviderAPIKeyStore::defaultKeyringBaseService, inputs.applicationIdentifier,
            inputs.environment),
        AppLaunchConfiguration::resolvedKeyringService(
            KeyringProviderAPIKeyStore::legacyKeyringBaseService, inputs.applicationIdentifier,
            inputs.environment));
    providerAPIKeyStore = providerKeys;
    // Translation: the user's key in the keyring; only a development build looks further
    // (the environment), and no key is built into any binary.
    auto translationKey = std::make_shared<KeyringTranslationAPIKeyStore>(
        *platform.keychain, AppLaunchConfiguration::resolvedKeyringService(
                                KeyringTranslationAPIKeyStore::defaultKeyringBaseService,
                                inputs.applicationIdentifier, inputs.environment));
    // Assigned before the provider is built, because the provider is given the dereferenced
    // member.
    translationAPIKeyStore = translationKey;
    // The flag is true only when both conditions hold. A development build on another channel
    // passes false, and so does a release build on the "dev" channel.
    auto translationKeyProvider = std::make_shared<DefaultTranscriptTranslationAPIKeyProvider>(
        *translationAPIKeyStore, inputs.environment,
        BuildSettings::isDevelopmentBuild() && channel == QLatin1String("dev"), QString());
    transcriptTranslationAPIKeyProvider = translationKeyProvider;
    // The controller's start needs every provider's key and whether translation has one; the
    // keyring answers over D-Bus, and it serves one caller at a time, so the items are read in
    // one pass that begins first and runs beside the rest of the composition.
    keyringReadAtStart = QtConcurrent::run([keychain = platform.keychain, providerKeys,
                                            translationKey, translationKeyProvider] {
        // The translation item joins the providers' items, so one readPasswords call fetches the
        // lot. Each store then picks its own values out of `secrets`; a load without that argument
        // would go back to the keyring and lose what the single pass saves.
        auto names = providerKeys->keyringItemNamesReadAtOnce();
        names.push_back(translationKey->keyringItemName());
        const auto secrets = keychain->readPasswords(names);
        KeyringReadAtStart read;
        read.providerAPIKeys = providerKeys->loadProviderAPIKeys(secrets);
        // The fallback without reading the keyring again: the saved key is in `secrets`.
        read.translationAPIKeyPresence = TranslationAPIKeyPresence::of(
            translationKey->translationAPIKey(secrets),
            [&] { return translationKeyProvider->fallbackAPIKey(); });
        // The result leaves the worker through the future alone. The lambda captures shared
        // pointers and not `this`, so the constructor can go on assigning members while it runs.
        // Whoever takes the result before the keyring has answered will wait for it.
        return read;
    });

    // Observability: signals are recorded only while debug-artifact retention is on, read
    // afresh at every signal. They go to a log in the channel's folder that grows by a line
    // a record (the settings' old document is moved into it once); without a data folder
    // they stay in the settings.
    if (applicationSupportRoot)
        signalEventStore = std::make_unique<JsonLinesObservabilitySignalEventStore>(
            QDir(*applicationSupportRoot).filePath(JsonLinesObservabilitySignalEventStore::fileName),
            &defaults);
    else
        signalEventStore = std::make_unique<UserDefaultsObservabilitySignalEventStore>(defaults);
    // The event store and the date provider come before the logger, which is handed both by
    // reference.
    signalDateProvider = std::make_unique<SystemObservabilitySignalDateProvider>();
    signalLogger = std::make_shared<PersistentObservabilitySignalLogger>(
        *signalEventStore, *signalDateProvider, [&defaults] {
            // A store is made for the moment of each question: the member
            // debugArtifactRetentionSettingsStore is assigned only further down, so it could not
            // be captured here.
            return UserDefaultsDebugArtifactRetentionSettingsStore(defaults)
                .loadDebugArtifactRetentionEnabled();
        });

    // The settings stores from here on are built over the one settings object. Their order among
    // themselves does not matter, but each has to come before the first statement that reads it or
    // takes its pointer.
    hotkeySettingsStore = std::make_unique<UserDefaultsHotkeySettingsStore>(defaults);
    translationHotkeySettingsStore =
        std::make_unique<UserDefaultsTranslationHotkeySettingsStore>(defaults);
    recordingModeSettingsStore = std::make_unique<UserDefaultsRecordingModeSettingsStore>(defaults);
    processingModeSettingsStore =
        std::make_unique<UserDefaultsProcessingModeSettingsStore>(defaults);
    cloudFeatureSettingsStore = std::make_unique<UserDefaultsCloudFeatureSettingsStore>(defaults);
    cloudSTTProviderStore = std::make_unique<UserDefaultsCloudSTTProviderSettingsStore>(defaults);
    cloudSTTModelStore = std::make_unique<UserDefaultsCloudSTTModelSettingsStore>(defaults);
    dictationLanguageSettingsStore =
        std::make_unique<UserDefaultsDictationLanguageSettingsStore>(defaults);
    // Read again in the audio section, where it decides whether the recorder gets a folder, so it
    // must be built before that.
    audioArtifactRetentionSettingsStore =
        std::make_unique<UserDefaultsAudioArtifactRetentionSettingsStore>(defaults);
    // Used twice further down: the dictation event log captures its raw pointer, and its flag
    // decides whether the meeting chunks get a debug folder.
    debugArtifactRetentionSettingsStore =
        std::make_unique<UserDefaultsDebugArtifactRetentionSettingsStore>(defaults);
    taskbarPresentationPolicyStore =
        std::make_unique<UserDefaultsTaskbarPresentationPolicyStore>(defaults);
    onboardingChecklistProgressStore =
        std::make_unique<UserDefaultsOnboardingChecklistProgressStore>(defaults);
    silenceAutoStopSettingsStore =
        std::make_unique<UserDefaultsSilenceAutoStopSettingsStore>(defaults);
    sessionSilencePromptSettingsStore =
        std::make_unique<UserDefaultsSessionSilencePromptSettingsStore>(defaults);
    // A unit-test run has no notifications for meeting prompts.
    meetingLaunchPromptPresenter = std::make_unique<SystemMeetingLaunchPromptPresenter>(
        isRunningUnitTests ? nullptr : platform.notificationCenter.get(), QDBusConnection::sessionBus(),
        std::chrono::seconds(2), [](const QString& title, const QString& message) {
            // Queued, so that the caller never waits for the user.
            QTimer::singleShot(0, [title, message] { runWarningAlert(title, message, {QStringLiteral("OK")}); });
        });
    permissionSetupWizardProgressStore =
        std::make_unique<UserDefaultsPermissionSetupWizardProgressStore>(defaults);
    meetingDetectionSettingsStore = std::make_unique<UserDefaultsMeetingDetectionSettingsStore>(defaults);
    // A unit-test run never looks at the frontmost application when monitoring starts.
    if (platform.workspaceApplications)
        meetingAppDetector = std::make_unique<WorkspaceMeetingAppDetector>(
            *platform.workspaceApplications, isRunningUnitTests ? nullptr : platform.workspace.get());
    else
        meetingAppDetector = std::make_unique<NoOpMeetingAppDetector>();
    applicationIdentifier = inputs.applicationIdentifier;
    developerDiagnosticsEnabled = channel == QLatin1String("dev");
    // The realtime fast path's rollout defaults on only in development builds.
    realtimeSettingsStore = std::make_unique<UserDefaultsDictationRealtimeSettingsStore>(
        defaults, channel == QLatin1String("dev"));

    // Audio input. The recorder keeps dictation recordings in the channel's
    // "dictation-audio" folder while dictation retention is on; the controller re-applies
    // the rule whenever the flags change.
    microphonePermissionController =
        std::make_unique<SystemMicrophonePermissionController>(*platform.audioHardware);
    microphoneInputSettingsStore =
        std::make_unique<UserDefaultsMicrophoneInputSettingsStore>(defaults);
    microphoneInputDeviceManager =
        std::make_unique<SystemMicrophoneInputDeviceManager>(*platform.audioHardware);
    // The permission controller, the device manager, this tester, the recorder and both session
    // captures work on the same audio hardware object, so replacing it in the platform services,
    // as a test may do, replaces it for all of them.
    microphoneLevelTester = std::make_unique<SystemMicrophoneLevelTester>(*platform.audioHardware);
    microphonePermissionAlertPresenter =
        std::make_unique<SystemMicrophonePermissionAlertPresenter>();
    systemSettingsOpener = std::make_unique<SystemSettingsOpener>();
    latestDictationAudioStore = std::make_unique<LatestDictationAudioStore>();
    // Links the recorder to the transcriber. The recorder gets a raw pointer through its options,
    // and the function given to the model transcriber below calls take() on the same object with
    // the recording's path. It must therefore be built before both and outlive both.
    dictationRecordingSamples = std::make_unique<DictationRecordingSamples>();
    SystemRecordingFeedbackMonitor::Options recorderOptions;
    recorderOptions.recordingSamples = dictationRecordingSamples.get();
    recordingFeedbackMonitor = std::make_unique<SystemRecordingFeedbackMonitor>(
        *platform.audioHardware, *latestDictationAudioStore, recorderOptions);
    // The rule is applied once here for the start. With saveDictationAudio off the lookup is
    // skipped and dictationAudioRetentionDirectory keeps its initial value.
    if (audioArtifactRetentionSettingsStore->loadAudioArtifactRetentionSettings()
            .saveDictationAudio) {
        dictationAudioRetentionDirectory = AppLaunchConfiguration::folderInApplicationSupportRoot(
            applicationSupportRoot, AppLaunchConfiguration::dictationAudioFolderName);
    }
    // Called in either case, so that the recorder is told the outcome whichever way the flag
    // stands.
    recordingFeedbackMonitor->setDebugAudioRetentionDirectoryURL(dictationAudioRetentionDirectory);
    recordingWindowAnchorStore = std::make_unique<UserDefaultsRecordingWindowAnchorStore>(defaults);
    // Takes the pasteboard as a raw pointer; `platform` keeps the owner, which has to outlive the
    // presenter.
    recordingWindowPresenter = std::make_unique<SystemRecordingWindowPresenter>(
        *recordingWindowAnchorStore, platform.pasteboard.get());
    meetingSpeakerSettingsStore = std::make_unique<UserDefaultsMeetingSpeakerSettingsStore>(defaults);
    {
        // The saved confidence is pulled into the range 0.0 to 1.0 before the diarizer sees it:
        // 1.4 becomes 1.0 and -0.2 becomes 0.0. It is read at construction, so the value passed
        // here is the one that was saved at launch.
        HeuristicMeetingSpeakerDiarizer::Configuration diarization;
        diarization.minimumConfidenceThreshold = std::clamp(
            meetingSpeakerSettingsStore->loadMeetingSpeakerSettings().minimumSpeakerConfidence, 0.0, 1.0);
        meetingSpeakerDiarizer = std::make_unique<HeuristicMeetingSpeakerDiarizer>(diarization);
    }

    // Local storage.
    localStateRecoveryManager = std::make_unique<DefaultLocalStateRecoveryManager>(
        defaults, inputs.applicationSupportDirectory);
    localStorageStore =
        std::make_unique<SQLiteLocalStorageStore>(inputs.applicationSupportDirectory);
    localStorageFootprintService = std::make_unique<DefaultLocalStorageFootprintService>(
        *localStorageStore,
        [&defaults] {
            // Empties the clipboard history by writing an encoded empty list under the history's
            // key. It goes straight to the settings because clipboardHistoryStore is built only
            // further down. What setData answers is passed back to the footprint service, so a
            // failed write can be told from a successful one.
            return defaults.setData(UserDefaultsClipboardHistoryStore::entriesKey,
                                    ClipboardHistoryEntry::encodeList({}));
        },
        DefaultLocalStorageFootprintService::Locations{
            inputs.applicationSupportDirectory, AppLaunchConfiguration::channelFolderName(channel),
            std::nullopt});
    dictationEventLogStore = std::make_unique<UserDefaultsDictationEventLogStore>(defaults);
    dictationEventLogDateProvider = std::make_unique<SystemDictationEventLogDateProvider>();
    // Entries are kept only while debug-artifact retention is on, read at every entry.
    dictationEventLog =
        std::make_unique<DictationEventLog>(*dictationEventLogStore, *dictationEventLogDateProvider,
                                            [store = debugArtifactRetentionSettingsStore.get()] {
                                                // The store's pointer was copied when the log was
                                                // built, so the member must not be given a new store
                                                // while the log lives.
                                                return store->loadDebugArtifactRetentionEnabled();
                                            });

    // Models.
    // A development build may fetch models from a local stand-in for the repository.
    modelCatalog = std::make_unique<WhisperModelCatalogProvider>(
        WhisperModelCatalogProvider::resolvedDownloadBaseAddress(
            BuildSettings::isDevelopmentBuild(), inputs.environment));
    downloadedModelStore =
        std::make_unique<AppSupportDownloadedModelStore>(inputs.applicationSupportDirectory);
    // Given the catalog by reference, so the catalog, with its resolved download address, has to
    // exist first.
    modelDownloader = std::make_unique<URLSessionModelDownloader>(*modelCatalog);
    modelAvailabilityChecker = std::make_unique<WhisperModelAvailabilityChecker>();
    activeModelStore = std::make_unique<UserDefaultsActiveModelStore>(defaults);
    modelWarmUpSettingsStore = std::make_unique<UserDefaultsModelWarmUpSettingsStore>(defaults);
    modeModelSelectionSettingsStore =
        std::make_unique<UserDefaultsModeModelSelectionSettingsStore>(defaults);
    notesBackendSettingsStore = std::make_unique<UserDefaultsNotesBackendSettingsStore>(defaults);
    // Gets the same context cache as the model transcriber below. The cache comes from
    // WhisperContextCache::shared() in the initializer list, so it is there before either of them.
    modelWarmUpManager = std::make_unique<FileDataModelWarmUpManager>(whisperContextCache);

    // Transcription jobs. The scheduler's result handler is installed by the controller.
    externalCommandExecutor = std::make_shared<SystemExternalCommandExecutor>();
    transcriptCleaner = std::make_shared<DeterministicSemanticTranscriptCleaner>();
    // Wraps the signal logger and is kept as a member because the transcriber is given it by
    // reference; a temporary would be gone once the transcriber was built.
    localTranscriptionSignalLogger =
        std::make_shared<ObservabilityLocalTranscriptionSignalLogger>(*signalLogger);
    // A dictation's samples are in memory at the stop; meeting chunks are read from their files.
    modelTranscriber = std::make_shared<WhisperCppModelTranscriber>(
        *localTranscriptionSignalLogger, std::nullopt, whisperContextCache,
        std::function<bool(const QString&)>{},
        [samples = dictationRecordingSamples.get()](const QString& recordingPath) {
            // The recording's path is the key, so a job must name its recording by the path under
            // which the recorder kept the samples. take() is called on the object shared with the
            // recorder, through a pointer copied into this function.
            return samples->take(recordingPath);
        });

    // Meeting capture's microphone and default chunk transcriber. The transcriber uses the
    // meeting selection's downloaded model, or the active one for a cloud selection.
    sessionAudioCapture = std::make_unique<SystemSessionAudioCapture>(*platform.audioHardware);
    // The temporary folder is passed as a function, so it is looked up when the capture asks and
    // not while the services are being built.
    systemAudioCapture = std::make_unique<PulseAudioSinkInputSystemAudioCapture>(
        *platform.audioHardware, [] { return platform::StandardLocations::privateTemporaryDirectory(); });
    // The function finds a model file in three steps: a model ID from the meeting selection or the
    // active model, the download record with that ID, and the record's file path. It gives nothing
    // when there is no ID, the records cannot be loaded, none matches or the path is missing. It
    // asks the three stores at each call, so a changed selection or a new download counts without
    // building another transcriber.
    defaultSessionChunkTranscriber = std::make_unique<WhisperSessionChunkTranscriber>(
        *modelTranscriber,
        [selections = modeModelSelectionSettingsStore.get(), active = activeModelStore.get(),
         models = downloadedModelStore.get()]() -> std::optional<QString> {
            const auto selection = selections->loadMeetingModelSelection();
            // Trimmed before the test for emptiness, so an offline selection whose ID is only
            // blanks falls back to the active model, just like a cloud selection or no selection.
            // Example: offline " base " gives "base" and the active model is not asked.
            QString modelID = selection && selection->isOffline() ? selection->modelID().trimmed() : QString();
            if (modelID.isEmpty()) {
                modelID = active->loadActiveModelID().value_or(QString()).trimmed();
            }
            const auto records = models->loadDownloadedModelRecords();
            // Records that could not be loaded end the search here. An empty list passes this
            // test, runs through the loop without a match and gives nothing as well.
            if (modelID.isEmpty() || !records) {
                return std::nullopt;
            }
            for (const DownloadedModelRecord& record : *records) {
                // The comparison is exact and case-sensitive, and only the wanted ID has been
                // trimmed.
                if (record.modelID == modelID) {
                    // The first record with the ID decides: if its path is missing the answer is
                    // nothing, and later records are not tried.
                    const auto path = models->modelFilePath(record);
                    return path ? std::optional(*path) : std::nullopt;
                }
            }
            return std::nullopt;
        });
    // The providers' public hosts; only a development build may name a loopback stand-in.
    cloudEndpoints =
        CloudProviderEndpoints::resolved(BuildSettings::isDevelopmentBuild(), inputs.environment);
    // One session serves the connection testers, cloud transcription, translation and, by
    // reference, the gateway's socket connector, which is built near the end in
    // makeDictationV2ShadowSession. It must therefore stay set for as long as that connector is in
    // use.
    networkSession = std::make_shared<platform::NetworkSession>();
    providerConnectionTesterResolver =
        std::make_unique<DefaultProviderConnectionTesterResolver>(networkSession, cloudEndpoints);
    cloudSpeechToTextTranscriberResolver =
        std::make_shared<DefaultCloudSpeechToTextTranscriberResolver>(networkSession,
                                                                      cloudEndpoints);
    liveTranslationSettingsStore =
        std::make_unique<UserDefaultsLiveTranslationSettingsStore>(defaults);
    transcriptTranslator = std::make_shared<GoogleTranscriptTranslator>(
        networkSession,
        GoogleTranscriptTranslator::resolvedEndpoint(BuildSettings::isDevelopmentBuild(),
                                                     inputs.environment));
    // The agent settings, the detector and the app rules are shared pointers because the session
    // summarizer and the transcription scheduler both receive them. The two thus work from the
    // same agent setup.
    cliAgentSettingsStore = std::make_shared<UserDefaultsCLIAgentSettingsStore>(defaults);
    {
        // Agents are looked for on this program's own search path and login shell.
        QProcessEnvironment agentEnvironment;
        // Filled from the launch inputs and not from the running process, so a caller that passes
        // its own environment also decides which variables the detector sees.
        for (auto it = inputs.environment.cbegin(); it != inputs.environment.cend(); ++it) {
            agentEnvironment.insert(it.key(), it.value());
        }
        cliAgentDetector = std::make_shared<CLIAgentDetector>(agentEnvironment);
    }
    cliAppRuleStore = std::make_shared<UserDefaultsCLIAppRuleStore>(defaults);
    cliAgentProbeTester = std::make_shared<CLIAgentProbeTester>();

    sessionRecordingStore =
        std::make_shared<SQLiteSessionRecordingSummaryStore>(inputs.applicationSupportDirectory);
    agentSessionStore =
        std::make_shared<SQLiteAgentSessionStore>(inputs.applicationSupportDirectory);
    agentSessionWorkspaceManager =
        std::make_shared<FileSystemAgentSessionWorkspaceManager>(inputs.applicationSupportDirectory);
    sessionSummaryWorkspaceManager = std::make_shared<FileSystemSessionSummaryAgentWorkspaceManager>(
        inputs.applicationSupportDirectory);
    // Built after the agent session store and the workspace manager, whose pointers it takes. The
    // meeting coordinator further down is given this syncer by reference, so it must outlive the
    // coordinator.
    latestTranscriptSyncer = std::make_unique<AgentSessionWorkspaceLatestTranscriptSyncer>(
        agentSessionStore, agentSessionWorkspaceManager, std::chrono::milliseconds(250));
    {
        CLISessionSummarizer::Dependencies summary;
        summary.sessionStore = sessionRecordingStore;
        // The scheduler's rewrites below have a limit of 30 seconds too, but it is a separate
        // value: changing one leaves the other as it is.
        summary.rewriteTimeout = std::chrono::seconds(30);
        summary.cliAgentSettingsStore = cliAgentSettingsStore;
        summary.cliAgentDetector = cliAgentDetector;
        summary.cliAppRuleStore = cliAppRuleStore;
        summary.workspaceManager = sessionSummaryWorkspaceManager;
        summary.observabilitySignalLogger = signalLogger;
        sessionSummarizer = std::make_unique<CLISessionSummarizer>(summary);
    }
    // The two captures, the diarizer and the chunk transcriber are handed over dereferenced, so
    // they must exist by now and outlive the manager. The temporary folder is again a function,
    // looked up when the manager calls it.
    sessionRecordingManager = std::make_unique<SessionRecordingManager>(
        *sessionAudioCapture, *systemAudioCapture, true, *meetingSpeakerDiarizer, *defaultSessionChunkTranscriber,
        [] { return platform::StandardLocations::privateTemporaryDirectory(); },
        SessionRecordingConfiguration{8, 2, 1024}, SessionRecordingManager::Clock{},
        SystemAudioAssetWriter::factory());
    // The meeting chunks are kept for debugging while the saved debug-retention flag is on;
    // the flag is read once here, so a change in the settings counts from the next launch.
    if (debugArtifactRetentionSettingsStore->loadDebugArtifactRetentionEnabled()) {
        sessionRecordingManager->setDebugAudioRetentionDirectory(
            AppLaunchConfiguration::folderInApplicationSupportRoot(
                applicationSupportRoot, AppLaunchConfiguration::debugAudioFolderName));
    }
    // A shared pointer because the meeting coordinator takes a share of it; the recovery below
    // gets the raw pointer to the same store, so both see the same drafts.
    sessionNotesDraftStore = std::make_shared<FileSystemSessionNotesDraftStore>(inputs.applicationSupportDirectory);
    meetingSessionJournal = std::make_unique<MeetingSessionJournal>(inputs.applicationSupportDirectory);
    pendingSessionSummaries = std::make_unique<PendingSessionSummaries>(inputs.applicationSupportDirectory);
    {
        // Recovery is given the same chunk transcriber and diarizer as the recording manager, so a
        // recovered meeting is handled by the same objects as a live one. The services go in as
        // raw pointers: each must be set before this block and outlive the recovery.
        MeetingSessionRecovery::Services recovery;
        recovery.journal = meetingSessionJournal.get();
        recovery.drafts = sessionNotesDraftStore.get();
        recovery.store = sessionRecordingStore.get();
        recovery.transcriber = defaultSessionChunkTranscriber.get();
        recovery.diarizer = meetingSpeakerDiarizer.get();
        // Rebuilds the result as the optional string this field asks for; without a private
        // temporary folder the recovery gets nothing and no substitute path.
        recovery.temporaryDirectory = []() -> std::optional<QString> {
            const auto folder = platform::StandardLocations::privateTemporaryDirectory();
            return folder ? std::optional(*folder) : std::nullopt;
        };
        // Unlike the debug folder above, this one is given whatever the retention flag says, and
        // under a folder name of its own.
        recovery.keptAudioDirectory = AppLaunchConfiguration::folderInApplicationSupportRoot(
            applicationSupportRoot, AppLaunchConfiguration::meetingAudioFolderName);
        meetingSessionRecovery = std::make_unique<MeetingSessionRecovery>(std::move(recovery));
    }
    // The window presenter is a no-op one, so nothing appears on screen through the coordinator as
    // it is wired here. Drafts go to the same store that the recovery reads.
    meetingSessionCoordinator = std::make_unique<MeetingSessionCoordinator>(
        sessionNotesDraftStore, std::make_shared<NoOpMeetingWindowPresenter>(), *latestTranscriptSyncer,
        std::chrono::milliseconds(500));
    meetingCaptureSettingsStore = std::make_unique<UserDefaultsMeetingCaptureSettingsStore>(defaults);
    meetingWindowSettingsStore = std::make_unique<UserDefaultsMeetingWindowSettingsStore>(defaults);
    // The function answers whether the audio hardware reports a default output device, and asks
    // afresh at each call, so a device plugged in later counts. It holds the hardware by a copied
    // shared pointer and does not depend on the `platform` member.
    screenRecordingPermissionController = std::make_unique<SystemScreenRecordingPermissionController>(
        defaults, [hardware = platform.audioHardware] { return hardware->defaultSystemOutputDevice().has_value(); });
    glossaryTermsStore = std::make_unique<UserDefaultsGlossaryTermsStore>(defaults);
    writingStyleSettingsStore = std::make_unique<UserDefaultsWritingStyleSettingsStore>(defaults);
    // The bundle is moved into the scheduler at the end of this block, so a service assigned to
    // `jobServices` after that would not reach it. Add a new dependency before the scheduler is
    // built.
    SystemTranscriptionJobScheduler::Services jobServices;
    jobServices.transcriptCleaner = transcriptCleaner;
    jobServices.modelTranscriber = modelTranscriber;
    jobServices.providerAPIKeyStore = providerAPIKeyStore;
    jobServices.cloudSpeechToTextTranscriberResolver = cloudSpeechToTextTranscriberResolver;
    jobServices.transcriptTranslator = transcriptTranslator;
    // The provider was built over translationAPIKeyStore, which therefore has to live for as long
    // as a job may ask for a key.
    jobServices.transcriptTranslationAPIKeyProvider = transcriptTranslationAPIKeyProvider;
    jobServices.commandExecutor = externalCommandExecutor;
    jobServices.notesRewriteInstruction = NotesRewriteInstruction::defaultInstruction();
    jobServices.rewriteTimeout = std::chrono::seconds(30);
    jobServices.cliAgentSettingsStore = cliAgentSettingsStore;
    jobServices.cliAgentDetector = cliAgentDetector;
    jobServices.cliAppRuleStore = cliAppRuleStore;
    jobServices.observabilitySignalLogger = signalLogger;
    transcriptionJobScheduler =
        std::make_unique<SystemTranscriptionJobScheduler>(std::move(jobServices));
    gatewayTerminalBridge = std::make_unique<GatewayTerminalBridge>();
    // The bridge is built first because this callback copies its raw pointer. Each terminal result
    // of a realtime dictation goes with its ID to the bridge's report(), so the coordinator needs
    // to know nothing about who listens. The bridge must outlive the coordinator, or a late result
    // would reach a deleted object.
    realtimeDictationCoordinator = std::make_unique<RealtimeDictationCoordinator>(
        std::chrono::seconds(2),
        [bridge = gatewayTerminalBridge.get()](
            const QUuid& id, const RealtimeDictationCoordinator::Terminal& terminal) {
            bridge->report(id, terminal);
        });
    powerSourceProvider = std::make_unique<SystemPowerSourceProvider>();
    inferenceBackendProvider = std::make_unique<CPUInferenceBackendProvider>();
    memoryFootprintProvider = std::make_unique<ProcSelfMemoryFootprintProvider>();

    // Text delivery and context.
    transcriptionOutputHandler = std::make_unique<SystemTranscriptionOutputHandler>(
        *platform.pasteboard, *platform.keystrokes, platform.workspace.get());
    // The notification center is dereferenced here in a unit-test run too, so it has to be set
    // there as well; the meeting prompt presenter above is given null in such a run.
    transcriptionReadyNotificationPresenter =
        std::make_unique<SystemTranscriptionReadyNotificationPresenter>(
            *platform.notificationCenter);
    transcriptionFailureNotificationPresenter =
        std::make_unique<SystemTranscriptionFailureNotificationPresenter>(
            *platform.notificationCenter);
    // The last argument is true only when there is no field insertion. With the services from
    // PlatformServices::system that means the X11 branch, where text arrives through paste keys.
    accessibilityPermissionController =
        std::make_unique<SystemAccessibilityPermissionController>(
            *platform.keystrokes, platform.accessibility.get(), !platform.fieldInsertion);
    accessibilityDependentSettingsStore =
        std::make_unique<UserDefaultsAccessibilityDependentSettingsStore>(
            defaults, !inputs.isRunningUnitTests);
    // Copied into both the settings model and the sequential paste, so the two lead the user to
    // the same settings page. It holds a raw pointer to the opener from the audio section, which
    // must outlive both.
    const auto openAccessibilitySettings = [opener = systemSettingsOpener.get()] {
        opener->openAccessibilityPrivacySettings();
    };
    // Built over the microphone permission presenter, so it has to come after the audio section.
    accessibilityPermissionAlertPresenter =
        std::make_unique<SystemAccessibilityPermissionAlertPresenter>(
            *microphonePermissionAlertPresenter);
    accessibilityDependentSettingsModel = std::make_unique<AccessibilityDependentSettingsModel>(
        *accessibilityDependentSettingsStore, *accessibilityPermissionController,
        *accessibilityPermissionAlertPresenter, openAccessibilitySettings);
    pasteTestMatrixStore = std::make_unique<UserDefaultsPasteTestMatrixStore>(defaults);
    // The workspace is dereferenced here and for the two AT-SPI readers below, so whoever supplies
    // the platform services, a test included, must set it.
    foregroundAppContextProvider =
        std::make_unique<SystemForegroundAppContextProvider>(*platform.workspace);
    appContextClock = std::make_unique<SystemAppContextClock>();
    // A second reader for the selected text is built below with its own time limit. Keeping the
    // two apart lets that limit change without touching the reads of the application context.
    appContextAtSpiReader =
        std::make_shared<SystemAppContextAtSpiReader>(*platform.workspace, *platform.accessibility);
    // The clock and the foreground provider are passed by reference and must outlive this
    // provider. The reader goes in as a shared pointer, next to the worker that is shared beyond
    // these services.
    appContextProvider = std::make_unique<SystemAppContextProvider>(
        appContextAtSpiReader, SystemAppContextAtSpiReadWorker::shared(), *appContextClock,
        *foregroundAppContextProvider);
    // The limits for reading the selection, capturing the target, writing into it and reading back
    // an edit come from this one object, so they are resolved together. The environment is passed
    // along with the build flag, as for the other development overrides.
    const SmartInsertionBudgets smartInsertionBudgets =
        SmartInsertionBudgets::resolved(BuildSettings::isDevelopmentBuild(), inputs.environment);
    // The selection a dictation's job carries is read on the GUI thread once its recording
    // runs: an application that does not answer holds the window back only this long.
    selectedTextAtSpiReader = std::make_shared<SystemAppContextAtSpiReader>(
        *platform.workspace, *platform.accessibility,
        std::chrono::duration_cast<std::chrono::milliseconds>(smartInsertionBudgets.selectionRead));
    // Takes the reader with the short limit and not appContextAtSpiReader. Swapping them would let
    // a slow application hold the GUI thread for the other reader's limit.
    selectedTextContextProvider =
        std::make_unique<SystemSelectedTextContextProvider>(selectedTextAtSpiReader);
    // The target captor, the selection replacer and the edit feedback observer share this client,
    // so the capture, the write and the later look at the edited field go through the same object.
    // It has to be built before all three.
    smartInsertionAtSpiClient =
        std::make_shared<SystemSmartInsertionAtSpiClient>(platform.accessibility, platform.workspace);
    smartInsertionCoordinator = std::make_unique<SmartInsertionCoordinator>(
        std::make_shared<SystemSmartInsertionTargetCaptor>(smartInsertionAtSpiClient,
                                                           smartInsertionBudgets.capture),
        std::make_shared<SystemSmartInsertionAtSpiSelectionReplacer>(smartInsertionAtSpiClient,
                                                                  smartInsertionBudgets.write));
    editFeedbackSettingsStore = std::make_unique<UserDefaultsEditFeedbackSettingsStore>(defaults);
    editFeedbackObserver = std::make_unique<SystemEditFeedbackObserver>(
        smartInsertionAtSpiClient, SystemEditFeedbackObserver::systemObservationDelay,
        smartInsertionBudgets.editFeedbackRead);
    clipboardHistoryStore = std::make_unique<UserDefaultsClipboardHistoryStore>(defaults);
    clipboardHistorySettingsStore =
        std::make_unique<UserDefaultsClipboardHistorySettingsStore>(defaults);
    // Works on the history store and its settings by reference, so both are built first and must
    // outlive it. The sequential paste below uses this same history.
    clipboardHistory =
        std::make_unique<ClipboardHistory>(*clipboardHistoryStore, *clipboardHistorySettingsStore);
    clipboardHistorySequentialPasteSettingsStore =
        std::make_unique<UserDefaultsClipboardHistorySequentialPasteSettingsStore>(defaults);
    clipboardHistorySequentialPasteHotkeySettingsStore =
        std::make_unique<UserDefaultsClipboardHistorySequentialPasteHotkeySettingsStore>(defaults);

    // Shortcuts: the registrar registers nothing until the controller asks.
    x11HotkeyRegistrar = std::make_unique<X11GlobalHotkeyRegistrar>(inputs.globalHotKeys);
    // Points at the registrar in use and owns nothing: ownership stays with the two unique
    // pointers. The choice must be final before the sequential paste below dereferences it; a
    // change after that would leave the paste with the earlier registrar.
    hotkeyRegistrar = x11HotkeyRegistrar.get();
    // With portal shortcuts supplied, the portal's registrar takes over. It also gets the X11
    // registrar when globalHotKeysServeWithoutPortal is set and null otherwise. The X11 registrar
    // is built in both cases, so its pointer is there to hand on.
    if (inputs.desktopPortalShortcuts) {
        desktopPortalHotkeyRegistrar = std::make_unique<DesktopPortalGlobalHotkeyRegistrar>(
            *inputs.desktopPortalShortcuts,
            inputs.globalHotKeysServeWithoutPortal ? x11HotkeyRegistrar.get() : nullptr);
        hotkeyRegistrar = desktopPortalHotkeyRegistrar.get();
    }
    hotkeyConflictChecker = std::make_unique<KnownHotkeyConflictChecker>();
    // Comes late because it needs the registrar in use, the conflict checker, the clipboard
    // history, the output handler and the permission objects by reference. All of them must be set
    // above and outlive it.
    clipboardHistorySequentialPaste =
        std::make_unique<ClipboardHistorySequentialPaste>(ClipboardHistorySequentialPaste::Services{
            *clipboardHistory, *clipboardHistorySequentialPasteSettingsStore,
            *clipboardHistorySequentialPasteHotkeySettingsStore, *hotkeyRegistrar,
            *hotkeyConflictChecker, *transcriptionOutputHandler, *accessibilityPermissionController,
            *accessibilityPermissionAlertPresenter, openAccessibilitySettings});

    // Sign-in goes first: the gateway session's token provider dereferences authSessionManager.
    // Both calls also rely on members set above, such as the network session.
    makeAuthSessionManager(inputs);
    makeDictationV2ShadowSession();

    analyticsConsentStore = std::make_unique<UserDefaultsAnalyticsConsentSettingsStore>(defaults);
    // The stored consent is read in both variants, so the controller shows it.
    analyticsOptedIn = analyticsConsentStore->loadAnalyticsEnabled();
    if (choices.analyticsTracker == CompositionChoices::AnalyticsTrackerKind::postHog) {
        analyticsClient = std::make_unique<AnalyticsClient>(defaults);
        auto tracker = std::make_unique<PostHogAnalyticsTracker>(
            *analyticsClient, inputs.buildValues.analyticsProjectKey,
            inputs.buildValues.analyticsHost);
        // Runs while the tracker is still a local, so whoever reaches it through analyticsTracker
        // finds the stored consent already applied.
        tracker->setup(analyticsOptedIn);
        analyticsTracker = std::move(tracker);
    } else {
        // The member is set on both paths, so its users need no test for null.
        analyticsTracker = std::make_unique<NoOpAnalyticsTracker>();
    }
}

// Sets dictationV2ShadowSession to the gateway session, or to a no-op one when the gateway is not
// chosen, so that its users have an object either way. Call it after makeAuthSessionManager and
// once the network session is built.
void DictationServices::makeDictationV2ShadowSession()
{
    // CompositionChoices::make sets the kind and the endpoint together, but they are separate
    // fields, and the dereference of the endpoint below rests on this test. On the no-op path
    // neither the token context nor the token provider is created, so those members stay unset.
    if (choices.shadowSession != CompositionChoices::ShadowSessionKind::dictationV2 ||
        !choices.shadowSessionEndpoint) {
        dictationV2ShadowSession = std::make_shared<NoOpDictationV2ShadowSession>();
        return;
    }
    // Building the session opens nothing: the first prepare connects.
    gatewayTokenContext = std::make_unique<QObject>();
    DictationV2Session::Configuration configuration;
    configuration.endpoint = *choices.shadowSessionEndpoint;
    // Gets a raw pointer to the context object, which is why that object is created first and
    // owned by a member. The sign-in manager is passed by reference and must not be replaced while
    // the session may ask for a token.
    gatewayTokenProvider = std::make_shared<AuthSessionDictationV2AccessTokenProvider>(
        *authSessionManager, gatewayTokenContext.get());
    configuration.accessTokenProvider = gatewayTokenProvider;
    // The configuration is moved in, so its endpoint and token provider have to be set before this
    // call. The provider is also held by a member, so it does not go away with the session.
    dictationV2ShadowSession =
        DictationV2Session::create(std::move(configuration),
                                   std::make_shared<URLSessionDictationV2SocketConnector>(
                                       *networkSession, BuildSettings::isDevelopmentBuild()),
                                   std::make_shared<SystemDictationV2Clock>());
}

// Sets authSessionManager on each path. The two service cases return early, and the no-op case
// breaks to the last line. A new case that breaks instead of returning would have its manager
// replaced there by the no-op one.
void DictationServices::makeAuthSessionManager(const Inputs& inputs)
{
    switch (choices.authSessionManager) {
    case CompositionChoices::AuthSessionManagerKind::developmentBypass:
        // The token, if any, is the developer's, from the environment of this launch.
        authSessionManager = std::make_unique<DevelopmentBypassAuthSessionManager>(
            DevelopmentBypassAuthSessionManager::developmentUser(),
            inputs.environment.value(DevelopmentBypassAuthSessionManager::accessTokenVariable));
        return;
    case CompositionChoices::AuthSessionManagerKind::hostedBackend: {
        // No member keeps this storage: it is moved into the client below. It shares ownership of
        // the keyring, and its service name is resolved from the identifier and environment of
        // this launch, so another channel can have a session of its own.
        auto storage = std::make_shared<AuthKeyringStorage>(
            AppLaunchConfiguration::resolvedSupabaseAuthKeyringService(inputs.applicationIdentifier,
                                                                        inputs.environment),
            platform.keychain, std::make_shared<AuthPKCECodeVerifierStore>());
        // A member and not a local, because the client is given it by reference and uses it after
        // this method has returned. It must outlive supabaseClient.
        webAuthenticationSession =
            std::make_unique<platform::WebAuthenticationSession>(inputs.browserOpener);
        SupabaseAuthClient::Options options;
        // Trimmed just as in CompositionChoices::make. This case is chosen only after that trimmed
        // address has parsed strictly with a host and the key was found not empty, so neither is
        // tested again here.
        options.url = QUrl(inputs.buildValues.supabaseProjectURL.trimmed());
        options.publishableKey = inputs.buildValues.supabasePublishableKey;
        options.redirectURL = SupabaseEnvironment::redirectURL();
        supabaseClient = std::make_unique<SupabaseAuthClient>(
            std::move(options), std::move(storage), *webAuthenticationSession);
        auto manager = std::make_unique<SupabaseAuthSessionManager>(*supabaseClient);
        // Taken before the move below, after which the local is null. authSessionManager becomes
        // the owner; this raw pointer keeps the concrete type within reach and is valid only while
        // that owner holds the same manager.
        supabaseAuthSessionManager = manager.get();
        authSessionManager = std::move(manager);
        // The saved session is read from the keyring on the client's worker: begun now, the
        // read runs beside the rest of the start instead of after the window shows, and a
        // signed-in user meets Home rather than the gate's progress screen. The manager,
        // built first, still hears of it as the initial session.
        supabaseClient->start();
        return;
    }
    case CompositionChoices::AuthSessionManagerKind::noOp:
        break;
    }
    authSessionManager = std::make_unique<NoOpAuthSessionManager>();
}

// The wait stands in the body because members are destroyed only after the body ends, and the
// worker may still be using what they refer to. It returns at once when the read is over;
// otherwise closing down takes as long as the keyring needs to answer.
DictationServices::~DictationServices()
{
    // The read holds the stores, and the stores the keyring and the settings of these services.
    keyringReadAtStart.waitForFinished();
}

} // namespace rezuror
