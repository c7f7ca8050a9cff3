// The one transcription job of an utterance: the request built from the utterance and the
// published settings, its commit, and the values that feed it.
#include "dictation/DictationMenuController.h"

#include "app/PreferenceStoring.h"
#include "dictation/ActiveDictationUtterance.h"
#include "gateway/DictationRealtimeSettingsStoring.h"
#include "models/DownloadedModelHealth.h"
#include "refinement/GlossaryTermFolding.h"
#include "storage/LocalStorageWriting.h"
#include "storage/ObservabilitySignalLogging.h"
#include "transcription/TranscriptionContentGuard.h"
#include "transcription/TranscriptionJobScheduling.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>

namespace rezuror {

namespace {

// Turns realtime text into either usable trimmed text or nullopt. Missing text and text the
// content guard finds effectively empty end up the same, so the caller needs only has_value() to
// know whether there is anything to use.
std::optional<QString> normalizedRealtimeFinal(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (TranscriptionContentGuard::isEffectivelyEmpty(trimmed))
        return std::nullopt;
    return trimmed;
}

// Both server sources count alike. In scheduleTranscriptionJob their text takes the fast path
// without a look at the realtime settings.
bool isServerResultSource(TranscriptionResultSource source)
{
    return source == TranscriptionResultSource::serverFormatted ||
           source == TranscriptionResultSource::serverASRLocalFormat;
}

} // namespace

// Runs in a fixed order: claim the utterance, refresh model health, choose between realtime text
// and recording, build the request, commit it, then log the stage. Context comes from the
// utterance passed in, while the claim and the telemetry fields are written to the controller's
// own active utterance.
void DictationCaptureStopRuntime::scheduleTranscriptionJob(
    double inputDuration, const ActiveDictationUtterance& utterance,
    const std::optional<QString>& recordingURL, const std::optional<QString>& realtimeFinal,
    TranscriptionResultSource realtimeResultSource, bool hadRealtimePipeline)
{
    // A late terminal path of an utterance that is no longer current, or a second one of the
    // current utterance, must not produce text: its recording belongs to nobody now.
    if (!controller_.activeDictationUtterance_ ||
        controller_.activeDictationUtterance_->id != utterance.id ||
        controller_.activeDictationUtterance_->hasScheduledTerminalRequest) {
        DictationMenuController::removeRecordingIfNeeded(recordingURL);
        return;
    }
    // Set before any other work, so a second terminal path that arrives during the calls below
    // already meets the check above. It stays set on the early return for a missing model too.
    controller_.activeDictationUtterance_->hasScheduledTerminalRequest = true;

    // Must precede the needsLocalModel check: it rebuilds downloadedModelIDs when a file's health
    // has changed, and that check relies on the set.
    controller_.refreshDownloadedModelHealthIfNeeded();

    const std::optional<QString> normalizedFinal = normalizedRealtimeFinal(realtimeFinal);
    // Server-formatted text is final by construction; any other realtime text replaces the
    // recording's transcription only while the fast path is rolled out and not killed.
    const bool useRealtimeFastPath =
        normalizedFinal.has_value() &&
        (isServerResultSource(realtimeResultSource) ||
         controller_.dependencies_.realtimeSettingsStore->loadDictationRealtimeSettings()
             .isRealtimeFastPathOn());
    // True if a pipeline existed at the stop or the utterance had tried realtime earlier. Example:
    // a pipeline existed but its final text was blank, so the source is batch, the telemetry
    // fallback is batch and the request starts at the cloudReplay tier. With no attempt at all,
    // the source is still batch but both fallback values are none.
    const bool attemptedRealtime = hadRealtimePipeline || utterance.hasAttemptedRealtime;
    // Tested again because the health refresh above emits signals and can raise a prompt, and the
    // optional is dereferenced here.
    if (controller_.activeDictationUtterance_) {
        controller_.activeDictationUtterance_->telemetrySource =
            useRealtimeFastPath ? DictationTelemetrySource::realtime
                                : DictationTelemetrySource::batch;
        controller_.activeDictationUtterance_->telemetryFallback =
            attemptedRealtime && !useRealtimeFastPath ? DictationTelemetryFallback::batch
                                                      : DictationTelemetryFallback::none;
    }

    // Without a downloaded model a local job could only fail; an empty catalogue (nothing
    // to download) does not block, and cloud processing never needs one.
    const bool needsLocalModel =
        !useRealtimeFastPath &&
        (controller_.processingMode_ == DictationProcessingMode::offline ||
         (controller_.processingMode_ == DictationProcessingMode::notes &&
          controller_.notesTranscriptionBackend_ != NotesTranscriptionBackend::cloud));
    if (needsLocalModel && !controller_.modelDownloadState_.availableModels.empty() &&
        controller_.modelDownloadState_.downloadedModelIDs.empty()) {
        DictationMenuController::removeRecordingIfNeeded(recordingURL);
        // Nothing has been queued for this utterance yet, so ending the lifecycle is enough; there
        // is no pending event to take back.
        controller_.results_.completeTranscriptionLifecycle();
        return;
    }

    // Brings the backend status up to date before activeInferenceBackend_ is copied into the
    // request.
    controller_.refreshInferenceBackendStatus();
    // Cleared ahead of the first sample, so a peak left by an earlier job does not carry over into
    // this one.
    controller_.memoryFootprint_.setActiveTranscriptionPeakMemoryFootprintBytes(std::nullopt);
    controller_.captureTranscriptionMemorySample();
    // Taken once in UTC and shared by the pending event and the model's last-used mark, so the two
    // agree.
    const QDateTime startedAt = QDateTime::currentDateTimeUtc();

    TranscriptionJobRequest request;
    // Stays empty for cloud dictation even when a fallback file is attached below;
    // commitScheduledTranscriptionJob then marks no model as used.
    request.modelID = controller_.currentRecordingOfflineModelID();
    // Cloud dictation names no model, but the scheduler falls back to the local one when the
    // provider fails: the active model's file goes along so that the fallback can run.
    const std::optional<QString> fallbackModelID =
        request.modelID || controller_.processingMode_ != DictationProcessingMode::cloud ||
                controller_.recordingMode_ == DictationRecordingMode::session
            ? request.modelID
            : controller_.modelDownloadState_.activeModelID;
    if (fallbackModelID) {
        // An active model without a download record leaves the path unset, and the request goes
        // out without a local file.
        if (const auto record =
                controller_.modelDownloadState_.downloadedModelRecord(*fallbackModelID))
            request.modelFilePath = record->filePath;
    }
    const TranscriptionModelSelection& selection =
        controller_.processingMode_ == DictationProcessingMode::notes
            ? controller_.meetingModelSelection_
            : controller_.dictationModelSelection_;
    request.cloudSTTEnabled = selection.isCloud();
    // The selection's own provider and model win; the controller's general cloud settings fill in
    // only what the selection leaves open.
    request.cloudSTTProvider = selection.provider().value_or(controller_.cloudSTTProvider_);
    request.cloudSTTModel = selection.model().value_or(controller_.cloudSTTModel_);
    request.mode = controller_.processingMode_;
    request.strategy = DictationTranscriptionStrategy::batch;
    request.inferenceBackend = controller_.activeInferenceBackend_;
    request.foregroundAppIdentifier = utterance.requestContext.foregroundAppIdentifier;
    request.selectedTextSnippet = utterance.requestContext.selectedTextSnippet;
    request.writingStyleContext = utterance.requestContext.writingStyleContext;
    if (controller_.activeCaptureKind_ == ActiveCaptureKind::meeting)
        request.liveTranslationMode = controller_.liveTranslationMode_;
    else if (controller_.activeCaptureKind_ == ActiveCaptureKind::translation)
        request.liveTranslationMode = controller_.activeDictationTranslationMode_;
    else
        request.liveTranslationMode = LiveTranslationMode::disabled();
    request.semanticCleanupProfile = SemanticCleanupProfile::conservativeDeterministic;
    // The application in front decides which learned terms apply, and the paste target stands in
    // only when that identifier is absent. An identifier that is present but empty does not fall
    // through; it yields the user's own terms alone.
    request.glossaryTerms =
        controller_.effectiveGlossaryTerms(utterance.requestContext.foregroundAppIdentifier
                                               ? utterance.requestContext.foregroundAppIdentifier
                                               : utterance.autoPasteTargetAppIdentifier);
    // Read from the store while the job is built, so the language saved at this moment applies,
    // not the one from the start of the recording.
    request.dictationLanguageCode = languageCode(
        controller_.dependencies_.dictationLanguageSettingsStore->loadDictationLanguage());
    request.utteranceID = utterance.id;
    if (recordingURL)
        request.recordingURL = QUrl::fromLocalFile(*recordingURL);
    // Passed along even when the fast path is off; useRealtimeFastPath tells whether the text may
    // replace the transcription.
    request.realtimeFinal = normalizedFinal;
    request.realtimeResultSource = realtimeResultSource;
    request.useRealtimeFastPath = useRealtimeFastPath;
    request.initialFallbackTier = attemptedRealtime && !useRealtimeFastPath
                                      ? TranscriptionFallbackTier::cloudReplay
                                      : TranscriptionFallbackTier::none;

    commitScheduledTranscriptionJob(request, startedAt, inputDuration);

    // Logged only after the scheduler call has returned. The commit emits signals and calls out,
    // so the active utterance is tested once more before use.
    if (controller_.activeDictationUtterance_) {
        const ActiveDictationUtterance& active = *controller_.activeDictationUtterance_;
        controller_.dependencies_.observabilitySignalLogger->recordDictationStage(
            active.id, DictationStage::schedulerCommitted, active.monotonicStart,
            active.telemetrySource, active.telemetryFallback, std::nullopt, std::nullopt,
            std::nullopt, std::nullopt);
        controller_.publishObservabilitySignalEvents();
    }
}

void DictationCaptureStopRuntime::commitScheduledTranscriptionJob(
    const TranscriptionJobRequest& request, const QDateTime& startedAt, double inputDuration)
{
    // Set before the window refresh, which reads it to show the transcribing phase; in the other
    // order the refresh could hide the window instead.
    controller_.isTranscriptionInProgress_ = true;
    controller_.refreshRecordingWindow();

    // Not-a-number and negative durations both count as no audio.
    const double duration = std::isfinite(inputDuration) && inputDuration > 0 ? inputDuration : 0;
    // Queued before the scheduler gets the request, so the entry with this utterance ID is there
    // whenever a result comes back. An infinite duration is stored as 0, like the other unusable
    // values.
    controller_.pendingDictationEvents_.push_back(
        PendingDictationEvent{request.utteranceID, request.mode, startedAt, duration,
                              DictationMenuController::serializedAppContext(request)});

    if (request.modelID)
        controller_.dependencies_.localStorageStore->markModelRegistryRecordUsed(*request.modelID,
                                                                                 startedAt);
    // Views are told only when the mode differs from the last job's, so repeated jobs in one mode
    // emit nothing here.
    if (controller_.lastScheduledTranscriptionMode_ != request.mode) {
        controller_.lastScheduledTranscriptionMode_ = request.mode;
        emit controller_.settingsChanged();
    }
    controller_.captureTranscriptionMemorySample();
    // Comes last: the progress flag, the pending event and the stored mode must already be in
    // place when the job starts.
    controller_.dependencies_.transcriptionJobScheduler->scheduleTranscriptionJob(request);
}

// Returns a reference, not a copy. The static empty list gives callers without a logger something
// that outlives the call; otherwise the reference is to the logger's own list and changes with it.
const std::deque<ObservabilitySignalEvent>& DictationMenuController::observabilitySignalEvents() const
{
    static const std::deque<ObservabilitySignalEvent> none;
    return dependencies_.observabilitySignalLogger
               ? dependencies_.observabilitySignalLogger->signalEvents()
               : none;
}

void DictationMenuController::publishObservabilitySignalEvents()
{
    // The list is the logger's own: telling of the change is all a record costs here.
    emit observabilitySignalEventsChanged();
}

// Gives compact JSON such as {"foregroundAppIdentifier":"editor","selectedTextSnippet":"hello"}.
// An absent value leaves its key out, and with both absent there is no JSON at all rather than an
// empty object.
std::optional<QString>
DictationMenuController::serializedAppContext(const TranscriptionJobRequest& request)
{
    if (!request.foregroundAppIdentifier && !request.selectedTextSnippet)
        return std::nullopt;
    // QJsonObject keeps its keys sorted, which the stored form relies on.
    QJsonObject payload;
    if (request.foregroundAppIdentifier)
        payload.insert(QStringLiteral("foregroundAppIdentifier"), *request.foregroundAppIdentifier);
    if (request.selectedTextSnippet)
        payload.insert(QStringLiteral("selectedTextSnippet"), *request.selectedTextSnippet);
    return QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

QStringList DictationMenuController::effectiveGlossaryTerms(
    const std::optional<QString>& applicationIdentifier) const
{
    // Learned terms are kept per application; without one, only the user's own terms apply.
    if (!editFeedbackLearningEnabled_ || !applicationIdentifier ||
        applicationIdentifier->isEmpty())
        return glossaryTerms_;
    QStringList terms = glossaryTerms_;
    // Holds folded forms for comparison only. A learned term that folds to the same text as a
    // user's term is dropped, and of two such learned terms the first stays. The user's own list
    // is never thinned out.
    QSet<QString> seen;
    for (const QString& term : glossaryTerms_)
        seen.insert(foldedGlossaryTerm(term));
    for (const LearnedGlossaryEntryV2& entry : learnedGlossaryEntries_) {
        if (entry.status != LearnedGlossaryEntryStatus::active ||
            entry.appIdentifier != *applicationIdentifier)
            continue;
        const QString folded = foldedGlossaryTerm(entry.value);
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        // The spelling as learned is added, not the folded one, and it follows the user's terms.
        terms << entry.value;
    }
    return terms;
}

std::optional<QString> DictationMenuController::currentRecordingOfflineModelID() const
{
    // Meetings and notes transcribe with the meeting selection; cloud dictation needs no
    // local model at all.
    if (recordingMode_ == DictationRecordingMode::session)
        return offlineModelID(meetingModelSelection_);
    switch (processingMode_) {
    case DictationProcessingMode::offline:
        return offlineModelID(dictationModelSelection_);
    case DictationProcessingMode::cloud:
        return std::nullopt;
    case DictationProcessingMode::notes:
        return offlineModelID(meetingModelSelection_);
    }
    // Reached only by a mode value the switch does not name.
    return std::nullopt;
}

std::optional<QString>
DictationMenuController::offlineModelID(const TranscriptionModelSelection& selection) const
{
    if (selection.isCloud())
        return std::nullopt;
    const QString modelID = selection.modelID().trimmed();
    if (!modelID.isEmpty())
        return modelID;
    // A blank selection means the active model: "  " trims to an empty string and gives
    // activeModelID, which may itself be unset.
    return modelDownloadState_.activeModelID;
}

void DictationMenuController::refreshDownloadedModelHealthIfNeeded()
{
    // Copied before the set is replaced: the old IDs show which models to unload and whether there
    // were models before.
    const std::set<QString> previousIDs = modelDownloadState_.downloadedModelIDs;
    std::vector<DownloadedModelRecord> records;
    for (const auto& entry : modelDownloadState_.downloadedModelRecords)
        records.push_back(entry.second);
    const auto healthByID = localModel_.resolveDownloadedModelHealthByID(records);
    // Unchanged health ends the work here, so a job normally causes no signal, no unloading and no
    // repeated prompt.
    if (healthByID == modelDownloadState_.downloadedModelHealthByID)
        return;

    modelDownloadState_.downloadedModelHealthByID = healthByID;
    // Only models whose health is downloaded count. With A and B known and B's file now missing,
    // the set shrinks from {A, B} to {A} and B is unloaded below, while B's record itself stays.
    std::set<QString> healthyIDs;
    for (const auto& [modelID, health] : healthByID)
        if (health == DownloadedModelHealth::downloaded)
            healthyIDs.insert(modelID);
    modelDownloadState_.downloadedModelIDs = healthyIDs;
    emit modelStateChanged();

    // A damaged or missing file must not stay warm: the next job would run on memory that
    // no longer matches the disk.
    for (const QString& modelID : previousIDs)
        if (!healthyIDs.contains(modelID))
            localModel_.unloadModelFromWarmUpIfNeeded(modelID);
    // Runs after the ID set has been replaced, and before the warm-up, which acts on the active
    // model.
    localModel_.refreshActiveModelSelection(std::nullopt);
    // With unloading when idle switched on, the model is warmed up only during a recording, when a
    // job is about to need it.
    if (!unloadModelWhenIdle_ || menuState_.recordingState == DictationRecordingState::recording)
        localModel_.warmUpActiveModelIfNeeded();

    if (!modelDownloadState_.availableModels.empty() &&
        modelDownloadState_.downloadedModelIDs.empty()) {
        modelDownloadState_.lastErrorMessage = modelUnavailableText;
        // A second signal, because the error text was set after the first one went out.
        emit modelStateChanged();
        handleStartupFailure(modelUnavailableText, QStringLiteral("Choose Model"),
                             ReadyCheckAction::openModelDownload);
        // The argument is true when usable models existed before this refresh and have now gone,
        // and false when there were none to begin with.
        promptForModelDownloadIfNeeded(!previousIDs.empty());
    }
}

} // namespace rezuror
