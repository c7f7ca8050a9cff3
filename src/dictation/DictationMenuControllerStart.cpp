// The start of a capture: the checks a start runs, what is captured at the trigger, the
// utterance record, the recorder start and the clean-up of a start that failed.
#include "dictation/DictationMenuController.h"

#include "audio/LatestDictationAudioStore.h"
#include "audio/MicrophoneInputQualityAnalyzer.h"
#include "audio/MicrophonePermissionAlertPresenting.h"
#include "audio/MicrophonePermissionControlling.h"
#include "audio/SystemSettingsOpening.h"
#include "delivery/AccessibilityDependentSettingsModel.h"
#include "delivery/AtSpiFieldInsertionWorker.h"
#include "delivery/ForegroundAppContextProviding.h"
#include "delivery/SmartInsertionCoordinator.h"
#include "delivery/TranscriptionNotificationPresenting.h"
#include "gateway/DictationRealtimeSettingsStoring.h"
#include "platform/audio/AudioHardware.h"
#include "refinement/WritingStyleAppResolver.h"
#include "storage/ObservabilitySignalLogging.h"

#include <QPointer>

namespace rezuror {

namespace {

const QString openSoundInputTitle = QStringLiteral("Open Sound Input");

} // namespace

void DictationMenuController::startDictation()
{
    clearStartupFailureIfNeeded();
    revalidateAccessibilityDependentSettingsForCurrentPermission();
    if (recordingMode_ == DictationRecordingMode::session) {
        startMeetingRecording();
        return;
    }
    translation_.restoreTranslationDictationRuntimeIfNeeded();
    const DictationV2StartSnapshot snapshot = captureDictationV2StartSnapshot(ActiveCaptureKind::dictation);
    const DictationTriggerContext context =
        start_.captureDictationTriggerContext(ActiveCaptureKind::dictation, snapshot);
    start_.runStartTask(ActiveCaptureKind::dictation, false, snapshot, context);
}

void DictationCaptureStartRuntime::runStartTask(ActiveCaptureKind kind, bool requiresHotkeyPressed,
                                                const DictationV2StartSnapshot& shadowStartSnapshot,
                                                const DictationTriggerContext& triggerContext)
{
    // Both route refreshes and the recorder's start look at the same devices within this
    // turn: they share one reading of the device list, so that the server is asked once
    // between the key and the first samples. A change it reports meanwhile is read afresh.
    std::optional<platform::AudioDeviceQueryBatch> deviceQueries;
    if (controller_.dependencies_.audioHardware)
        deviceQueries.emplace(*controller_.dependencies_.audioHardware);
    QPointer<DictationMenuController> self(&controller_);
    runPreStartChecks(kind, [self, kind, requiresHotkeyPressed, shadowStartSnapshot,
                             triggerContext] {
        if (self)
            self->startDictationIfAllowed(requiresHotkeyPressed, kind, shadowStartSnapshot,
                                          triggerContext);
    });
}

void DictationCaptureStartRuntime::runPreStartChecks(ActiveCaptureKind,
                                                     std::function<void()> proceed)
{
    controller_.refreshMicrophoneInputRouting(QStringLiteral("dictation-attempt"));
    auto& permission = *controller_.dependencies_.microphonePermissionController;
    switch (permission.currentStatus()) {
    case MicrophonePermissionStatus::authorized:
        continuePreStartChecksAfterPermission(proceed);
        return;
    case MicrophonePermissionStatus::notDetermined: {
        QPointer<DictationMenuController> self(&controller_);
        permission.requestAccess([self, proceed](bool granted) {
            if (!self)
                return;
            if (!granted) {
                self->translation_.restoreTranslationDictationRuntimeIfNeeded();
                self->start_.presentMicrophoneBlockedAlert();
                return;
            }
            self->refreshMicrophoneInputRouting(QStringLiteral("dictation-permission-granted"));
            self->start_.continuePreStartChecksAfterPermission(proceed);
        });
        return;
    }
    case MicrophonePermissionStatus::denied:
        controller_.translation_.restoreTranslationDictationRuntimeIfNeeded();
        presentMicrophoneBlockedAlert();
        return;
    case MicrophonePermissionStatus::restricted:
        controller_.translation_.restoreTranslationDictationRuntimeIfNeeded();
        presentSoundServerUnavailableFailure();
        return;
    }
}

void DictationCaptureStartRuntime::presentSoundServerUnavailableFailure()
{
    // Capture is out of reach because no sound server answers, not because of a privacy
    // setting: sending the user to the privacy settings would not help.
    controller_.handleStartupFailure(DictationMenuController::soundServerNotRunningText,
                                     openSoundInputTitle, ReadyCheckAction::openSoundInputSettings);
    controller_.dependencies_.transcriptionFailureNotificationPresenter
        ->presentTranscriptionFailureNotification(
            DictationMenuController::soundServerNotRunningText);
}

void DictationCaptureStartRuntime::continuePreStartChecksAfterPermission(
    const std::function<void()>& proceed)
{
    // A refused start gives a translation's runtime back (nothing when none is switched).
    if (!canStartDictationWhenModelIsReady()) {
        controller_.translation_.restoreTranslationDictationRuntimeIfNeeded();
        return;
    }
    if (controller_.availableMicrophoneInputDevices_.empty()) {
        controller_.translation_.restoreTranslationDictationRuntimeIfNeeded();
        controller_.handleStartupFailure(DictationMenuController::noMicrophoneInputDeviceText,
                                         openSoundInputTitle,
                                         ReadyCheckAction::openSoundInputSettings);
        return;
    }
    controller_.refreshMicrophoneInputRouting(QStringLiteral("dictation-start-route-refresh"));
    proceed();
}

void DictationMenuController::startDictationIfAllowed(
    bool requiresHotkeyPressed, ActiveCaptureKind requestedCaptureKind,
    const DictationV2StartSnapshot& shadowStartSnapshot,
    const std::optional<DictationTriggerContext>& triggerContext)
{
    // The program is quitting: what it finishes now must not be joined by new work.
    if (isQuitting_)
        return;
    // A hold that was released before the start got its turn starts nothing.
    const bool isHeld = requestedCaptureKind == ActiveCaptureKind::translation
                            ? hotkeys_.isTranslationHotkeyPressed()
                            : isHotkeyPressed_;
    if (requiresHotkeyPressed && !isHeld) {
        if (menuState_.recordingState != DictationRecordingState::recording)
            translation_.restoreTranslationDictationRuntimeIfNeeded();
        return;
    }
    if (availableMicrophoneInputDevices_.empty()) {
        translation_.restoreTranslationDictationRuntimeIfNeeded();
        handleStartupFailure(noMicrophoneInputDeviceText, openSoundInputTitle,
                             ReadyCheckAction::openSoundInputSettings);
        return;
    }
    dependencies_.latestDictationAudioStore->storeLatestRecordingURL(std::nullopt);
    localModel_.warmUpActiveModelIfNeeded();
    // Recording is shown at once, before anything else is set up.
    if (menuState_.recordingState == DictationRecordingState::recording)
        return;
    // The text before waits no longer for its field to get the focus back: the new
    // recording's panel is about to take it.
    delivery_.settleFocusReturnNow();
    setMenuRecordingState(DictationRecordingState::recording);

    const ActiveCaptureKind kind = recordingMode_ == DictationRecordingMode::session
                                       ? ActiveCaptureKind::meeting
                                       : requestedCaptureKind;
    // Every start supersedes the utterances still waiting for a terminal text (a live
    // stream's race, the gateway's answer): each is transcribed from its recording instead.
    // Then an utterance still being transcribed keeps its job: its text is delivered when it
    // comes back, in order, and only its window display yields to the new recording.
    liveCloud_.supersedePendingRealtimeFinalizations();
    gateway_.supersedePendingGatewayFinalizations();
    results_.handOverActiveUtteranceIfAwaitingResult();
    activeCaptureKind_ = kind;
    // A translation keeps the pair it started with for its whole run.
    activeDictationTranslationMode_ = kind == ActiveCaptureKind::translation
                                          ? resolvedTranslationStartMode()
                                          : LiveTranslationMode::disabled();
    clearStartupFailureIfNeeded();
    isRecordingWindowDismissedByEscape_ = false;
    isTranscriptionInProgress_ = false;
    activeRecordingStartedAt_ = QDateTime::currentDateTimeUtc();

    if (kind != ActiveCaptureKind::meeting)
        start_.setUpUtterance(kind, shadowStartSnapshot, triggerContext);

    recordingFeedback_.microphoneInputQualityAnalyzer_->reset();
    publishMicrophoneInputQualityAssessment(std::nullopt);
    setDictationUXState({DictationUXPhase::recording, currentRecordingStatusMessage(), std::nullopt,
                         std::nullopt});
    registerCancelHotkeyIfNeeded();

    if (recordingMode_ == DictationRecordingMode::session) {
        start_.startSessionRecording();
        return;
    }
    if (startLiveFeedbackIfNeeded()) {
        refreshRecordingWindow();
        // The microphone runs: only now is the context read, since the selection is asked of
        // the application in front, which may take its time to answer.
        start_.readRequestContextOfActiveUtterance();
        return;
    }
    start_.runFailedStartCleanup(microphoneCaptureStartFailedText,
                                 CaptureStartFailureCause::microphone);
}

void DictationCaptureStartRuntime::setUpUtterance(
    ActiveCaptureKind kind, const DictationV2StartSnapshot& shadowStartSnapshot,
    const std::optional<DictationTriggerContext>& triggerContext)
{
    const DictationTriggerContext context =
        triggerContext ? *triggerContext
                       : captureDictationTriggerContext(kind, shadowStartSnapshot);
    ActiveDictationUtterance utterance;
    utterance.id = context.utteranceID;
    // The clock starts at the key's own event where the press says when it was: the wait
    // before the program handled the press is the user's wait too.
    const auto now = std::chrono::steady_clock::now();
    utterance.monotonicStart = context.keyEventTime ? std::min(*context.keyEventTime, now) : now;
    utterance.autoPasteTargetAppIdentifier = context.autoPasteTargetAppIdentifier;
    utterance.autoPasteTargetWindowIdentifier = context.autoPasteTargetWindowIdentifier;
    utterance.fieldCapture = context.fieldCapture;
    utterance.shadowSnapshot = shadowStartSnapshot;
    controller_.gateway_.setUpShadowAudioCapture(utterance);
    utterance.smartInsertionOptedIn = context.smartInsertionOptedIn;
    utterance.smartAllowedApplicationIdentifiers = context.smartAllowedApplicationIdentifiers;
    utterance.smartAllowedProviderIdentifiers = context.smartAllowedProviderIdentifiers;
    controller_.activeDictationUtterance_ = utterance;
    // The gateway's failure while recording is kept for the stop instead of being lost.
    if (shadowStartSnapshot.isAuthoritativeGateway)
        controller_.dependencies_.realtimeDictationCoordinator->registerUtteranceID(utterance.id);
    controller_.pendingAutoPasteTargetAppIdentifier_ = context.autoPasteTargetAppIdentifier;
    controller_.pendingAutoPasteTargetWindowIdentifier_ = context.autoPasteTargetWindowIdentifier;
    if (context.smartTargetSnapshot)
        controller_.dependencies_.smartInsertionCoordinator->registerJob(
            utterance.id, *context.smartTargetSnapshot);

    auto& logger = *controller_.dependencies_.observabilitySignalLogger;
    for (const DictationStage stage : {DictationStage::hotkeyDown, DictationStage::contextReady}) {
        logger.recordDictationStage(utterance.id, stage, utterance.monotonicStart,
                                    utterance.telemetrySource, utterance.telemetryFallback,
                                    std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        controller_.publishObservabilitySignalEvents();
    }
    controller_.gateway_.enqueueShadowPrepare(utterance);
}

void DictationCaptureStartRuntime::readRequestContextOfActiveUtterance()
{
    if (controller_.activeDictationUtterance_)
        controller_.activeDictationUtterance_->requestContext = currentRequestContextIfEnabled();
}

void DictationCaptureStartRuntime::runFailedStartCleanup(const QString& message,
                                                         CaptureStartFailureCause cause)
{
    if (controller_.activeDictationUtterance_) {
        controller_.gateway_.sendShadowTerminal(*controller_.activeDictationUtterance_, false);
        controller_.stop_.cleanupSupersededUtteranceState(
            controller_.activeDictationUtterance_->id);
    }
    controller_.activeDictationUtterance_.reset();
    controller_.activeCaptureKind_.reset();
    controller_.activeDictationTranslationMode_ = LiveTranslationMode::disabled();
    controller_.stopDictation(false, false, false);
    // The stop ends the recording state; nothing may be left showing a recording that is
    // not running, whatever path the stop took.
    controller_.setMenuRecordingState(DictationRecordingState::idle);
    controller_.activeRecordingStartedAt_.reset();
    controller_.dependencies_.transcriptionFailureNotificationPresenter
        ->presentTranscriptionFailureNotification(message);
    // The recovery offered is the one that fixes this failure: a missing model or key is
    // not fixed in the sound settings.
    const CaptureStartRecovery recovery = captureStartRecovery(cause);
    controller_.handleStartupFailure(message, recovery.title, recovery.action);
    // The stop may have ended early, before its own cancel-key step: Escape must not stay
    // grabbed for a capture that never ran.
    controller_.registerCancelHotkeyIfNeeded();
}

DictationTriggerContext DictationCaptureStartRuntime::captureDictationTriggerContext(
    ActiveCaptureKind kind, const DictationV2StartSnapshot& shadowStartSnapshot) const
{
    DictationTriggerContext context;
    context.utteranceID = QUuid::createUuid();
    const bool isAutoPasteEnabled =
        controller_.dependencies_.accessibilityDependentSettingsModel &&
        controller_.dependencies_.accessibilityDependentSettingsModel->effectiveSettings()
            .isAutoPasteEnabled;
    if (isAutoPasteEnabled) {
        const ForegroundAppWindow focused = currentForegroundAppWindow();
        context.autoPasteTargetAppIdentifier = focused.appIdentifier;
        context.autoPasteTargetWindowIdentifier = focused.windowIdentifier;
        if (controller_.dependencies_.fieldInsertionWorker)
            context.fieldCapture =
                controller_.dependencies_.fieldInsertionWorker->captureFocusedField();
    }
    // Smart insertion acts on the gateway's authoritative text, in an allowed application
    // only; its target is captured now, before anything can move the focus. The allow-lists
    // are kept with every utterance.
    if (controller_.dependencies_.realtimeSettingsStore) {
        const DictationRealtimeSettings settings =
            controller_.dependencies_.realtimeSettingsStore->loadDictationRealtimeSettings();
        context.smartAllowedApplicationIdentifiers =
            settings.smartInsertionAllowedApplicationIdentifiers;
        context.smartAllowedProviderIdentifiers = settings.smartInsertionAllowedProviderIdentifiers;
        const std::optional<QString>& target = context.autoPasteTargetAppIdentifier;
        const bool applies =
            kind == ActiveCaptureKind::dictation && shadowStartSnapshot.isAuthoritativeGateway &&
            isAutoPasteEnabled && settings.isSmartInsertionOn() && target && !target->isEmpty() &&
            settings.smartInsertionAllowedApplicationIdentifiers.contains(*target);
        if (applies &&
            settings.smartInsertionAllowedProviderIdentifiers.contains(
                QStringLiteral("dictation-v2")) &&
            controller_.dependencies_.smartInsertionCoordinator) {
            context.smartTargetSnapshot =
                controller_.dependencies_.smartInsertionCoordinator->captureTriggerTarget();
            context.smartInsertionOptedIn = true;
        }
    }
    return context;
}

ForegroundAppWindow DictationCaptureStartRuntime::currentForegroundAppWindow() const
{
    if (!controller_.dependencies_.foregroundAppContextProvider)
        return {};
    const ForegroundAppWindow focused =
        controller_.dependencies_.foregroundAppContextProvider->currentForegroundAppWindow();
    ForegroundAppWindow named;
    named.windowIdentifier = focused.windowIdentifier;
    if (focused.appIdentifier && !focused.appIdentifier->isEmpty())
        named.appIdentifier = *focused.appIdentifier;
    return named;
}

std::optional<QString> DictationCaptureStartRuntime::currentForegroundAppIdentifier() const
{
    if (!controller_.dependencies_.foregroundAppContextProvider)
        return std::nullopt;
    auto identifier =
        controller_.dependencies_.foregroundAppContextProvider->currentForegroundAppIdentifier();
    if (identifier && identifier->isEmpty())
        return std::nullopt;
    return identifier;
}

RequestContext DictationCaptureStartRuntime::currentRequestContextIfEnabled() const
{
    RequestContext context;
    const bool isContextEnabled =
        controller_.dependencies_.accessibilityDependentSettingsModel &&
        controller_.dependencies_.accessibilityDependentSettingsModel->effectiveSettings()
            .isContextEnabled;
    if (!isContextEnabled)
        return context;
    context.foregroundAppIdentifier = currentForegroundAppIdentifier();
    // Read once, at the start: by the time the text comes, the paste may have replaced the
    // selection.
    context.selectedTextSnippet = controller_.currentSelectedTextSnippet();
    if (controller_.dependencies_.writingStyleSettingsStore)
        context.writingStyleContext = WritingStyleAppResolver::resolveContext(
            context.foregroundAppIdentifier, *controller_.dependencies_.writingStyleSettingsStore);
    return context;
}

bool DictationCaptureStartRuntime::canStartDictationWhenModelIsReady()
{
    controller_.refreshDownloadedModelHealthIfNeeded();
    if (!controller_.currentRecordingIsBlockedByMissingLocalModel())
        return true;
    controller_.modelDownloadState_.lastErrorMessage =
        DictationMenuController::modelUnavailableText;
    emit controller_.modelStateChanged();
    const CaptureStartRecovery recovery = captureStartRecovery(CaptureStartFailureCause::missingModel);
    controller_.handleStartupFailure(DictationMenuController::modelUnavailableText, recovery.title,
                                     recovery.action);
    controller_.promptForModelDownloadIfNeeded(false);
    return false;
}

void DictationCaptureStartRuntime::presentMicrophoneBlockedAlert()
{
    controller_.appendImmediateDictationFailureEvent(
        DictationEventFailureReason::microphonePermissionDenied, controller_.processingMode_,
        std::nullopt);
    controller_.handleStartupFailure(DictationMenuController::microphoneAccessBlockedText,
                                     QStringLiteral("Open Privacy Settings"),
                                     ReadyCheckAction::openMicrophonePrivacySettings);
    SystemSettingsOpening* opener = controller_.dependencies_.systemSettingsOpener;
    const QString title = QStringLiteral("Microphone Access Required");
    const QString message =
        QStringLiteral("rezuror needs microphone access to start dictation. You can allow "
                       "access in your desktop's Settings > Privacy > Microphone.");
    // A desktop without that page gets no button that would open nothing.
    if (!controller_.canPerformReadyCheckAction(ReadyCheckAction::openMicrophonePrivacySettings)) {
        controller_.dependencies_.microphonePermissionAlertPresenter->present(
            {title, message, QStringLiteral("OK"), QString()}, {});
        return;
    }
    controller_.dependencies_.microphonePermissionAlertPresenter->present(
        {title, message, QStringLiteral("Open Settings"), QStringLiteral("Not Now")}, [opener] {
            if (opener)
                opener->openMicrophonePrivacySettings();
        });
}

void DictationMenuController::handleStartupFailure(const QString& message,
                                                   const std::optional<QString>& recoveryActionTitle,
                                                   std::optional<ReadyCheckAction> recoveryAction)
{
    lastStartupErrorMessage_ = message;
    lastStartupRecoveryActionTitle_ = recoveryActionTitle;
    lastStartupRecoveryAction_ = recoveryAction;
    setDictationUXState({DictationUXPhase::failed, message, recoveryActionTitle, recoveryAction});
    emit statusChanged();
    emit startRefused();
}

void DictationMenuController::clearStartupFailureIfNeeded()
{
    if (!lastStartupErrorMessage_ && !lastStartupRecoveryActionTitle_ && !lastStartupRecoveryAction_)
        return;
    lastStartupErrorMessage_.reset();
    lastStartupRecoveryActionTitle_.reset();
    lastStartupRecoveryAction_.reset();
    refreshDictationUXStateForAvailability();
    emit statusChanged();
}

void DictationMenuController::revalidateAccessibilityDependentSettingsForCurrentPermission()
{
    // The trust is read again too: the display's input extension may have become reachable
    // (or gone) since the last read.
    refreshAccessibilityPermissionStatus();
}

void DictationMenuController::refreshAccessibilityPermissionStatus()
{
    if (dependencies_.accessibilityDependentSettingsModel)
        dependencies_.accessibilityDependentSettingsModel->refreshPermissionStatus();
}

const std::optional<ActiveDictationUtterance>&
DictationMenuController::activeDictationUtterance() const
{
    return activeDictationUtterance_;
}

} // namespace rezuror
