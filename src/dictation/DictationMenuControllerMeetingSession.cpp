// Meeting sessions: the manual start and the setup's system-audio test, the source tag and the
// application whose audio a session records, the session's start and its live status.
#include "dictation/DictationMeetingSessionRuntime.h"

#include "dictation/DictationMenuController.h"

#include "delivery/TranscriptionNotificationPresenting.h"
#include "transcription/RecordingModeSettingsStoring.h"
#include "audio/MicrophonePermissionControlling.h"
#include "cloud/ProviderAPIKeyStoring.h"
#include "meetings/MeetingLaunchPromptPresenting.h"
#include "meetings/MeetingSessionCoordinator.h"
#include "meetings/MeetingSessionJournal.h"
#include "meetings/SessionRecordingManaging.h"
#include "storage/ObservabilitySignalLogging.h"

#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace rezuror {

namespace {

// Tag for a session with no application tag; a failed start also sets the active source back to
// it.
const QString manualSource = QStringLiteral("manual");
const QString noSpeechPromptPrefix = QStringLiteral("No speech detected for ");

// Trims and ignores case, so " Zoom " matches, but the whole string must be equal: a longer
// identifier such as "zoom.us" does not.
bool isZoomIdentifier(const QString& applicationIdentifier)
{
    return applicationIdentifier.trimmed().compare(QStringLiteral("zoom"),
                                                   Qt::CaseInsensitive) == 0;
}

} // namespace

DictationMeetingSessionRuntime::DictationMeetingSessionRuntime(DictationMenuController& controller)
    : controller_(controller), summaryTasks_(new QThreadPool(&controller))
{
    // One thread makes the tasks in this pool run one after another, in the order they were
    // queued. The controller is the pool's QObject parent and so deletes it.
    summaryTasks_->setMaxThreadCount(1);
}

// Blocks the calling thread until both pools are idle. Queued summaries run to their end, while
// recovery is first told to cancel through its shared flag. That flag is dereferenced whenever the
// recovery pool exists, so the two must be created together.
void DictationMeetingSessionRuntime::waitForSummaryAndRecovery()
{
    summaryTasks_->waitForDone();
    if (recoveryTasks_) {
        *recoveryCancelled_ = true;
        recoveryTasks_->waitForDone();
    }
}

void DictationMenuController::startMeetingRecording()
{
    // A running capture is left alone; marking it a meeting would change what its stop does
    // and take Escape away from a dictation.
    if (menuState_.recordingState == DictationRecordingState::recording)
        return;
    clearStartupFailureIfNeeded();
    revalidateAccessibilityDependentSettingsForCurrentPermission();
    // Set before the start so that the steps after it see a meeting. If the start does not lead to
    // a recording, finishSessionStartEntry clears it again.
    activeCaptureKind_ = ActiveCaptureKind::meeting;
    // The meeting application in front, or the one detected last while it still runs; none
    // records all system audio under the "manual" tag.
    meetingSession_.startSessionRecordingFromMeetingDetection(
        meetingSession_.resolvedMeetingAppForManualRecording(), false);
}

// Starts a meeting session that records all system audio and leaves the microphone out. It goes
// through the same path as a manual start; only the settings override differs.
void DictationMenuController::startSystemAudioTestRecording()
{
    if (menuState_.recordingState == DictationRecordingState::recording)
        return;
    clearStartupFailureIfNeeded();
    revalidateAccessibilityDependentSettingsForCurrentPermission();
    activeCaptureKind_ = ActiveCaptureKind::meeting;
    // The override must be in place before the call below, because the start reads the effective
    // settings to choose the application and the microphone. The user's own meeting settings stay
    // untouched. A start that fails drops the override; one that succeeds keeps it for the running
    // session.
    meetingSession_.captureSettingsOverride_ =
        MeetingCaptureSettings{MeetingCaptureScope::allApps, false};
    meetingSession_.startSessionRecordingFromMeetingDetection(std::nullopt, false);
}

// Common entry for manual, test and automatic starts. It leaves the source tag and the target
// application in the pending fields, switches to session mode and runs the pre-start checks.
// startSessionRecording later takes the pending values from there, and finishSessionStartEntry
// tidies up when no recording came of it.
void DictationMeetingSessionRuntime::startSessionRecordingFromMeetingDetection(
    const std::optional<DetectedMeetingApp>& detectedApp, bool shouldPresentAutoStartNotification)
{
    const std::optional<QString> appIdentifier =
        detectedApp ? std::optional(detectedApp->applicationIdentifier) : std::nullopt;
    const std::optional<QString> appDisplayName = detectedApp ? std::optional(detectedApp->displayName) : std::nullopt;
    // The application is passed on only when a notification is wanted; an empty value later means
    // that none is shown.
    const std::optional<DetectedMeetingApp> notificationApp =
        shouldPresentAutoStartNotification ? detectedApp : std::nullopt;
    if (controller_.menuState_.recordingState == DictationRecordingState::recording)
        return;
    // The finish of the previous session still owns the capture kind, the source tag and the
    // in-progress flags until its summary is stored: a new session waits for it.
    if (controller_.isSessionSummaryInProgress_) {
        controller_.handleStartupFailure(controller_.previousSessionStillSummarizingText,
                                         std::nullopt, std::nullopt);
        captureSettingsOverride_.reset();
        // Recording is not running here, so this takes the clean-up branch: pending values go and
        // the mode is restored. The capture kind stays, since the summary still in progress owns
        // it.
        finishSessionStartEntry(std::nullopt);
        return;
    }
    controller_.clearStartupFailureIfNeeded();
    controller_.revalidateAccessibilityDependentSettingsForCurrentPermission();
    // Without an application the tag stays empty, and normalizedSessionSummarySource turns it into
    // "manual" when the session starts.
    pendingSessionSummarySource_ =
        appIdentifier ? std::optional(DictationMenuController::autoSessionSummarySource(
                            *appIdentifier, appDisplayName.value_or(QString())))
                      : std::nullopt;
    // Depends on the capture scope in force, including the override of the system-audio test. An
    // empty result means all system audio.
    pendingSessionSystemAudioAppIdentifier_ = resolvedSessionSystemAudioApplicationIdentifier(appIdentifier);
    // The live status refresh works only in session mode, so another mode is replaced for the
    // length of the session. The flag records that the switch was made here; a user already in
    // session mode is not moved out of it by the later restore.
    if (controller_.recordingMode_ != DictationRecordingMode::session) {
        shouldRestoreRecordingModeAfterAutoSession_ = true;
        controller_.recordingMode_ = DictationRecordingMode::session;
        emit controller_.settingsChanged();
    }
    // The pre-start checks run the start at once, or once the permission prompt answers;
    // the entry's last step follows the start either way.
    QPointer<DictationMenuController> self(&controller_);
    // Read before the checks run, because the prompt they may show changes the status. Reading it
    // afterwards could make both the callback and the code below finish the entry, or neither of
    // them.
    const bool waitsForPermission =
        controller_.dependencies_.microphonePermissionController->currentStatus() ==
        MicrophonePermissionStatus::notDetermined;
    // The callback may run after the prompt is answered, when the controller could already be
    // gone; the QPointer is then null and nothing is touched.
    controller_.start_.runPreStartChecks(
        ActiveCaptureKind::dictation, [self, waitsForPermission, notificationApp] {
            if (!self)
                return;
            self->startDictationIfAllowed(false, ActiveCaptureKind::dictation, {}, std::nullopt);
            if (waitsForPermission)
                self->meetingSession_.finishSessionStartEntry(notificationApp);
        });
    // With the permission already decided, the entry is finished here. Otherwise the callback does
    // it, since the recording state says nothing useful until the prompt is answered.
    if (!waitsForPermission)
        finishSessionStartEntry(notificationApp);
}

// Last step of a start, which judges the outcome by the recording state alone. When recording runs
// it only notifies; otherwise it undoes what the entry prepared, so that the next start does not
// inherit an old tag, target, override or mode.
void DictationMeetingSessionRuntime::finishSessionStartEntry(
    const std::optional<DetectedMeetingApp>& autoStartNotificationApp)
{
    if (controller_.menuState_.recordingState == DictationRecordingState::recording) {
        // An automatic start tells the user that it records.
        if (autoStartNotificationApp && controller_.isSessionRecordingActive() &&
            controller_.dependencies_.meetingLaunchPromptPresenter)
            controller_.dependencies_.meetingLaunchPromptPresenter
                ->presentAutoRecordingStartedNotification(*autoStartNotificationApp);
        // The override and the switched mode stay in place, because the running session still
        // reads both.
        return;
    }
    pendingSessionSummarySource_.reset();
    pendingSessionSystemAudioAppIdentifier_.reset();
    captureSettingsOverride_.reset();
    restoreRecordingModeAfterAutoSessionIfNeeded();
    // A previous session that is still being summarized needs its meeting kind, so the kind is
    // cleared only when no summary is in progress.
    if (controller_.activeCaptureKind_ == ActiveCaptureKind::meeting &&
        !controller_.isSessionSummaryInProgress_)
        controller_.activeCaptureKind_.reset();
}

// The one place that decides between the override and the stored settings. Code that needs the
// scope or the microphone choice of the current session should ask here; reading the controller's
// settings directly would miss the override.
MeetingCaptureSettings DictationMeetingSessionRuntime::effectiveMeetingCaptureSettings() const
{
    return captureSettingsOverride_.value_or(controller_.meetingCaptureSettings_);
}

// The test has no flag of its own. It is recognised as a running meeting capture with scope
// allApps and no microphone, the same pair that startSystemAudioTestRecording sets, so the two
// must change together.
bool DictationMenuController::isSystemAudioTestRecordingActive() const
{
    const MeetingCaptureSettings settings = meetingSession_.effectiveMeetingCaptureSettings();
    return activeCaptureKind_ == ActiveCaptureKind::meeting &&
           menuState_.recordingState == DictationRecordingState::recording &&
           settings.captureScope == MeetingCaptureScope::allApps && !settings.includesMicrophone;
}

// Anything other than a running meeting or translation gets the dictation title, including the
// idle state and a recording with no capture kind set.
QString DictationMenuController::stopActionTitle() const
{
    if (menuState_.recordingState == DictationRecordingState::recording) {
        if (activeCaptureKind_ == ActiveCaptureKind::meeting)
            return QStringLiteral("Stop Meeting Recording");
        if (activeCaptureKind_ == ActiveCaptureKind::translation)
            return QStringLiteral("Stop Translation");
    }
    return QStringLiteral("Stop Dictation");
}

// An empty identifier gives an empty set, not a set holding one empty string.
QSet<QString> DictationMenuController::meetingAudioActivityApplicationIdentifiers(const QString& applicationIdentifier)
{
    if (applicationIdentifier.isEmpty())
        return {};
    return {applicationIdentifier};
}

// Picks the application whose audio is recorded; no value stands for all system audio. With "zoom"
// detected, the automatic scope gives no value, detectedAppOnly gives "zoom" and allApps gives no
// value. A blank identifier gives no value in every scope.
std::optional<QString>
DictationMeetingSessionRuntime::resolvedSessionSystemAudioApplicationIdentifier(
    const std::optional<QString>& appIdentifier) const
{
    const QString trimmed = appIdentifier.value_or(QString()).trimmed();
    switch (effectiveMeetingCaptureSettings().captureScope) {
    case MeetingCaptureScope::automatic:
        // Zoom plays its audio from more than one process: all system audio catches them all.
        if (trimmed.isEmpty() || isZoomIdentifier(trimmed))
            return std::nullopt;
        return trimmed;
    // This scope keeps to the detected application even for Zoom. Only when nothing was detected
    // does it fall back to all system audio.
    case MeetingCaptureScope::detectedAppOnly:
        return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
    case MeetingCaptureScope::allApps:
        break;
    }
    return std::nullopt;
}

// Builds the source tag of an automatic session: the fixed suffix for a known application,
// otherwise a slug of its display name. For example, " My App (2)" becomes "_my_app_2_" in the
// loop, then "my_app_2", and the result is "auto_my_app_2".
QString DictationMenuController::autoSessionSummarySource(const QString& applicationIdentifier,
                                                          const QString& displayName)
{
    const QString prefix = QStringLiteral("auto_");
    const auto& known = knownAutoSessionSourceSuffixByApplicationIdentifier();
    if (const auto suffix = known.find(applicationIdentifier); suffix != known.end())
        return prefix + suffix->second;
    QString slug;
    // Going through UCS-4 code points keeps a letter outside the basic plane in one piece; as
    // UTF-16 units its two surrogates would not count as letters.
    for (const uint scalar : displayName.toUcs4()) {
        if (QChar::isLetterOrNumber(scalar)) {
            // A run of other characters gives a single underscore, since a second one is not added
            // after the first.
            slug += QString::fromUcs4(reinterpret_cast<const char32_t*>(&scalar), 1).toLower();
        } else if (!slug.endsWith(QLatin1Char('_'))) {
            slug += QLatin1Char('_');
        }
    }
    while (slug.startsWith(QLatin1Char('_')))
        slug.remove(0, 1);
    while (slug.endsWith(QLatin1Char('_')))
        slug.chop(1);
    // A name without any letter or digit leaves an empty slug and gives "auto_meeting_app", so the
    // prefix never stands alone.
    return prefix + (slug.isEmpty() ? QStringLiteral("meeting_app") : slug);
}

// A missing or blank tag becomes "manual"; any other tag is returned trimmed.
QString DictationMenuController::normalizedSessionSummarySource(const std::optional<QString>& source)
{
    const QString trimmed = source.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? manualSource : trimmed;
}

// Gives the path stored in the download record of the meeting model. It is empty when the
// selection has no offline model or that model has no record; the file itself is not looked for
// here.
std::optional<QString> DictationMeetingSessionRuntime::activeMeetingLocalModelFilePath() const
{
    const std::optional<QString> id =
        controller_.offlineModelID(controller_.meetingModelSelection_);
    if (!id)
        return std::nullopt;
    const auto record = controller_.modelDownloadState_.downloadedModelRecord(*id);
    if (!record)
        return std::nullopt;
    return record->filePath;
}

// Turns the meeting model selection into a transcriber for audio chunks, or into the reason why
// the session can't start. The recorder is started only after this has succeeded, so a missing key
// or model is reported before any audio is captured.
std::expected<std::shared_ptr<SessionChunkTranscribing>, CaptureStartFailure>
DictationMeetingSessionRuntime::makeMeetingSessionChunkTranscriber() const
{
    // Only a starting value: both branches below either replace it or return an error.
    SessionChunkTranscriptionMode mode = SessionChunkLocalMode{};
    if (controller_.meetingModelSelection_.isCloud()) {
        const auto provider = controller_.meetingModelSelection_.provider();
        const auto model = controller_.meetingModelSelection_.model();
        // The key as this program knows it: the keyring may stall, and the meeting starts on
        // the GUI thread. Each chunk reads the key on its own thread.
        if (!provider || !model || !controller_.processing_.knownProviderAPIKey(*provider))
            return std::unexpected(CaptureStartFailure{
                CaptureStartFailureCause::missingProviderKey,
                QStringLiteral("Add and save a provider API key to enable Cloud mode.")});
        mode = SessionChunkCloudMode{*provider, *model};
    } else {
        const std::optional<QString> path = activeMeetingLocalModelFilePath();
        if (!path)
            return std::unexpected(CaptureStartFailure{CaptureStartFailureCause::missingModel,
                                                       controller_.modelUnavailableText});
        mode = SessionChunkLocalMode{*path};
    }
    // A missing factory and a factory that returns null end the same way, in the default failure,
    // which names no reason of its own.
    std::shared_ptr<SessionChunkTranscribing> transcriber =
        controller_.dependencies_.meetingSessionChunkTranscriberFactory
            ? controller_.dependencies_.meetingSessionChunkTranscriberFactory(mode)
            : nullptr;
    if (!transcriber)
        return std::unexpected(CaptureStartFailure{});
    return transcriber;
}

// Does the real start: takes the pending values, prepares the live stream, starts the recorder and
// then brings journal, diagnostics, window, log and live status in line with the new session.
// Nothing after the recorder's start can make it fail any more.
void DictationCaptureStartRuntime::startSessionRecording()
{
    const QString source = DictationMenuController::normalizedSessionSummarySource(
        controller_.meetingSession_.pendingSessionSummarySource_);
    const std::optional<QString> applicationIdentifier =
        controller_.meetingSession_.pendingSessionSystemAudioAppIdentifier_;
    // The pending values are copied above and cleared at once, so they count for one start only,
    // whether it succeeds or not.
    controller_.meetingSession_.pendingSessionSummarySource_.reset();
    controller_.meetingSession_.pendingSessionSystemAudioAppIdentifier_.reset();

    SessionRecordingManaging* recorder = controller_.dependencies_.sessionRecordingManager;
    // A cloud meeting with a provider that streams sends its system audio live; otherwise, or
    // when no stream can be made, the system audio is transcribed in chunks like the
    // microphone.
    controller_.meetingSession_.cancelMeetingSystemAudioStreamingPipelineIfNeeded();
    controller_.meetingSession_.systemAudioStreamingPipeline_ =
        controller_.meetingSession_.makeMeetingSystemAudioStreamingPipeline();
    if (recorder) {
        // The recorder's callback holds the stream weakly. Once the runtime has let go of it, a
        // late buffer finds nothing to lock and is dropped, and the callback does not keep the
        // stream alive.
        const std::weak_ptr<MeetingSystemAudioStreaming> pipeline =
            controller_.meetingSession_.systemAudioStreamingPipeline_;
        // Flag and callback are set on every start, also without a stream, so nothing from the
        // previous session stays in the recorder.
        recorder->setSystemAudioStreamingEnabled(
            controller_.meetingSession_.systemAudioStreamingPipeline_ != nullptr);
        recorder->setOnSystemAudioBuffer(
            controller_.meetingSession_.systemAudioStreamingPipeline_
                ? SendableAudioBufferCallbackBox::Callback(
                      [pipeline](const platform::AudioPCMBufferPtr& buffer) {
                          if (auto stream = pipeline.lock(); stream && buffer)
                              stream->ingestAudioBuffer(*buffer);
                      })
                : SendableAudioBufferCallbackBox::Callback());
    }
    // Begins as a failure, so a missing recorder takes the same way out as a recorder that refuses
    // to start.
    std::expected<QUuid, CaptureStartFailure> started =
        std::unexpected(CaptureStartFailure{});
    if (recorder) {
        auto transcriber = controller_.meetingSession_.makeMeetingSessionChunkTranscriber();
        if (!transcriber) {
            started = std::unexpected(transcriber.error());
        } else {
            const auto id = recorder->startSession(
                applicationIdentifier, controller_.selectedMicrophoneCaptureInputID(), *transcriber,
                controller_.meetingSession_.effectiveMeetingCaptureSettings().includesMicrophone);
            if (id)
                started = *id;
            else
                started = std::unexpected(
                    CaptureStartFailure{CaptureStartFailureCause::microphone, id.error().description()});
        }
    }
    // The stream was made before the recorder started, so a failed start has to cancel it here.
    // The override goes too, or the settings of a failed test would apply to the next meeting.
    if (!started) {
        controller_.meetingSession_.cancelMeetingSystemAudioStreamingPipelineIfNeeded();
        controller_.meetingSession_.activeSessionSummarySource_ = manualSource;
        controller_.meetingSession_.captureSettingsOverride_.reset();
        const QString message = started.error().message.trimmed();
        // The reason is shown when there is one; a blank message is replaced by the general text.
        // The cause is passed on either way.
        runFailedStartCleanup(
            message.isEmpty() ? DictationMenuController::sessionRecordingStartFailedText : message,
            started.error().cause);
        return;
    }
    // Moves on only after the recorder has started, so a failed start leaves the number as it was.
    ++controller_.meetingSession_.generation_;
    if (controller_.dependencies_.meetingSessionJournal) {
        MeetingSessionJournal::Header header;
        // Journal, coordinator and recorder all use the id returned by the recorder, which ties
        // their records to the same session.
        header.sessionID = *started;
        header.startedAt = QDateTime::currentDateTimeUtc();
        header.source = source;
        header.capturesMicrophone =
            controller_.meetingSession_.effectiveMeetingCaptureSettings().includesMicrophone;
        // Without a journal the meeting still records; only a crash would cost more.
        if (const auto begun = controller_.dependencies_.meetingSessionJournal->begin(header);
            !begun)
            std::fprintf(stderr, "[rezuror] meeting journal: %s\n", qPrintable(begun.error()));
        controller_.meetingSession_.journaledSessionID_ = *started;
    }
    // Must run while the override is still set, because the snapshot takes the effective scope and
    // microphone choice.
    controller_.meetingSession_.updateMeetingSessionDiagnosticsOnStart(source,
                                                                       applicationIdentifier);
    if (controller_.dependencies_.meetingSessionCoordinator) {
        controller_.dependencies_.meetingSessionCoordinator->startSession(*started);
        if (controller_.meetingWindowSettings_.autoOpenOnSessionStart)
            controller_.dependencies_.meetingSessionCoordinator->showWindow();
    }
    controller_.meetingSession_.activeSessionSummarySource_ = source;
    controller_.dependencies_.observabilitySignalLogger->logSessionLifecycleEvent(
        SessionLifecycleObservabilityAction::started, source);
    controller_.publishObservabilitySignalEvents();
    // Cleared before the warnings are read. Otherwise a warning with the same text as in the last
    // session would count as already shown and be skipped.
    controller_.sessionSummaryWarningMessage_.reset();
    controller_.meetingSession_.consumeSessionRecordingWarningsIfNeeded();
    controller_.meetingSession_.startSessionLiveStatusTimer();
    // A negative setting is raised to 0 before it reaches the tracker. The two lines after it
    // clear the activity and the prompt of an earlier session, so its silence does not count here.
    controller_.meetingSession_.silencePromptTracker_.arm(
        std::max(0, controller_.sessionSilencePromptSeconds_));
    controller_.meetingSession_.silencePromptTracker_.lastActivityElapsedSeconds.reset();
    controller_.meetingSession_.silencePromptTracker_.hasPromptedSinceLastActivity = false;
    emit controller_.meetingSessionChanged();
    controller_.refreshRecordingWindow();
}

void DictationMeetingSessionRuntime::updateMeetingSessionDiagnosticsOnStart(
    const QString& source, const std::optional<QString>& systemAudioAppIdentifier)
{
    const MeetingCaptureSettings settings = effectiveMeetingCaptureSettings();
    MeetingSessionDiagnosticsSnapshot snapshot;
    snapshot.startedAt = QDateTime::currentDateTimeUtc();
    snapshot.action = QStringLiteral("recording_started");
    snapshot.source = source;
    // No single target application is written as "all_apps".
    snapshot.systemAudioTarget = systemAudioAppIdentifier.value_or(QStringLiteral("all_apps"));
    snapshot.captureScope = settings.captureScope;
    snapshot.includesMicrophone = settings.includesMicrophone;
    snapshot.transcriptionModeDescription =
        controller_.meetingSessionTranscriptionModeDescription();
    // These two figures are constants here and are not read from the recorder or the transcriber.
    snapshot.chunkDurationSeconds = 8.0;
    snapshot.chunkOverlapSeconds = 2.0;
    // The same snapshot is stored twice: as that of the active session and as the latest one.
    controller_.activeMeetingSessionDiagnosticsSnapshot_ = snapshot;
    controller_.latestMeetingSessionDiagnostics_ = snapshot;
}

// Called once at the start and then on each live status tick. It joins the new warnings into one
// message, shows it and keeps it for the window.
void DictationMeetingSessionRuntime::consumeSessionRecordingWarningsIfNeeded()
{
    if (!controller_.dependencies_.sessionRecordingManager)
        return;
    const QStringList warnings =
        controller_.dependencies_.sessionRecordingManager->consumeNonfatalWarnings();
    if (warnings.isEmpty())
        return;
    const QString message = warnings.join(QLatin1Char('\n'));
    // The same text as the one last shown is not presented again, so a warning that the recorder
    // repeats on each tick gives one notification. A different text replaces it and is shown.
    if (controller_.sessionSummaryWarningMessage_ == message)
        return;
    controller_.sessionSummaryWarningMessage_ = message;
    controller_.dependencies_.transcriptionFailureNotificationPresenter
        ->presentTranscriptionFailureNotification(message);
    emit controller_.meetingSessionChanged();
}

// Emits the change signal on each call, even when the segments are the same. During a session the
// timer leads here up to five times a second, so slots on that signal should stay cheap.
void DictationMeetingSessionRuntime::setSessionLiveTranscriptPreviewSegments(
    std::vector<TranscriptSegment> segments)
{
    controller_.sessionLiveTranscriptPreviewSegments_ = std::move(segments);
    emit controller_.meetingSessionChanged();
}

void DictationMeetingSessionRuntime::startSessionLiveStatusTimer()
{
    // Ends a timer that may still run, so two of them never refresh the status side by side.
    stopSessionLiveStatusTimer();
    // Shows zero time and level at once instead of leaving old values until the first tick, 200 ms
    // later.
    controller_.recordingFeedback_.setLiveFeedback({true, 0, 0});
    if (controller_.dependencies_.sessionRecordingManager)
        setSessionLiveTranscriptPreviewSegments(
            controller_.dependencies_.sessionRecordingManager->recentTranscriptSegments(4));
    liveStatusTimer_ = new QTimer(&controller_);
    liveStatusTimer_->setInterval(200);
    // With the controller as context object, the connection ends when the controller is destroyed,
    // and the captured pointer is then no longer used.
    QObject::connect(liveStatusTimer_, &QTimer::timeout, &controller_,
                     [this] { refreshSessionLiveStatus(); });
    liveStatusTimer_->start();
    controller_.refreshRecordingWindow();
}

// Can be called repeatedly: after the first call the pointer is null. deleteLater leaves the timer
// alive until control returns to the event loop, so stopping it from its own tick works.
void DictationMeetingSessionRuntime::stopSessionLiveStatusTimer()
{
    if (!liveStatusTimer_)
        return;
    liveStatusTimer_->stop();
    liveStatusTimer_->deleteLater();
    liveStatusTimer_ = nullptr;
}

// One tick of the live status. Outside a running session it does nothing, but it does not stop the
// timer; that is left to stopSessionLiveStatusTimer.
void DictationMeetingSessionRuntime::refreshSessionLiveStatus()
{
    if (controller_.recordingMode_ != DictationRecordingMode::session ||
        controller_.menuState_.recordingState != DictationRecordingState::recording)
        return;
    // Seconds with fractions: 12345 ms give 12.345. A missing start time gives 0, and so does a
    // system clock set back to before the start.
    const double elapsed = controller_.activeRecordingStartedAt_
                               ? std::max<qint64>(0, controller_.activeRecordingStartedAt_->msecsTo(
                                                         QDateTime::currentDateTimeUtc())) /
                                     1000.0
                               : 0.0;
    SessionRecordingManaging* recorder = controller_.dependencies_.sessionRecordingManager;
    const double level = recorder ? recorder->currentInputLevel() : 0.0;
    consumeSessionRecordingWarningsIfNeeded();
    // Only the displayed level is limited to 0 to 1; the silence tracker below gets the level as
    // the recorder reports it.
    controller_.recordingFeedback_.setLiveFeedback({true, elapsed, std::clamp(level, 0.0, 1.0)});
    if (silencePromptTracker_.ingest(elapsed, level) == SilencePromptDecision::prompt) {
        // Whole minutes, rounded down but at least 1: a setting of 150 seconds reads "2m" and one
        // of 45 seconds reads "1m".
        const int minutes = controller_.sessionSilencePromptSeconds_ < 60
                                ? 1
                                : controller_.sessionSilencePromptSeconds_ / 60;
        controller_.dependencies_.transcriptionFailureNotificationPresenter
            ->presentTranscriptionFailureNotification(
                noSpeechPromptPrefix + QString::number(minutes) +
                QStringLiteral("m. Stop & summarize when ready."));
    }
    if (recorder)
        setSessionLiveTranscriptPreviewSegments(recorder->recentTranscriptSegments(4));
    controller_.refreshRecordingWindow();
}

// Undoes the switch to session mode made for a start, and only that one: the flag is cleared
// first, so a second call changes nothing.
void DictationMeetingSessionRuntime::restoreRecordingModeAfterAutoSessionIfNeeded()
{
    if (!shouldRestoreRecordingModeAfterAutoSession_)
        return;
    shouldRestoreRecordingModeAfterAutoSession_ = false;
    const DictationRecordingMode saved =
        controller_.dependencies_.recordingModeSettingsStore->loadRecordingMode();
    // The stored mode comes back, except that a stored session mode becomes toggle.
    controller_.recordingMode_ =
        saved == DictationRecordingMode::session ? DictationRecordingMode::toggle : saved;
    emit controller_.settingsChanged();
}

// Text for the diagnostics, such as "cloud:<provider>:<model>" or "local:<id>:<path>", with
// ":<descriptor>" at the end when live translation has one. A cloud selection without provider or
// model goes on to the local lookup, and "local:unavailable" is the last resort.
QString DictationMenuController::meetingSessionTranscriptionModeDescription() const
{
    const std::optional<QString> descriptor = liveTranslationMode_.translationDescriptor();
    const QString suffix = descriptor ? QStringLiteral(":") + *descriptor : QString();
    if (meetingModelSelection_.isCloud()) {
        const auto provider = meetingModelSelection_.provider();
        const auto model = meetingModelSelection_.model();
        if (provider && model)
            // The stored raw values are the names the mode text uses.
            return QStringLiteral("cloud:") + toRawValue(*provider) + QLatin1Char(':') + toRawValue(*model) +
                   suffix;
    }
    const std::optional<QString> id = offlineModelID(meetingModelSelection_);
    if (id) {
        if (const auto record = modelDownloadState_.downloadedModelRecord(*id))
            return QStringLiteral("local:") + *id + QLatin1Char(':') + record->filePath + suffix;
    }
    return QStringLiteral("local:unavailable") + suffix;
}

} // namespace rezuror
