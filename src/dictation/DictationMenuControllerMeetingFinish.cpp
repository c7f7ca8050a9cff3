// The end of a meeting session: summarise, save with the transcript only, or drop; the
// warnings a finished session carries and the diagnostics every finish writes.
#include "dictation/DictationMeetingSessionRuntime.h"

#include "dictation/DictationMenuController.h"

#include "audio/LatestDictationAudioStore.h"
#include "delivery/TranscriptionNotificationPresenting.h"
#include "meetings/MeetingSessionCoordinator.h"
#include "meetings/MeetingSessionJournal.h"
#include "meetings/SessionRecordingManaging.h"
#include "refinement/CLIAppRuleStoring.h"
#include "sessions/PendingSessionSummaries.h"
#include "sessions/SessionRecordingSummaryStoring.h"
#include "storage/ObservabilitySignalLogging.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace rezuror {

namespace {

// Shown as the notification, as the diagnostics warning and as the failed state's text, so the
// three places agree on why nothing was kept.
const QString noTranscriptText = QStringLiteral("Session ended without transcript data.");
// The notice of a session saved while meeting summaries are turned off.
const QString summariesTurnedOffText =
    QStringLiteral("Meeting summaries are turned off. The session was saved with its transcript only.");
// Told when a session kept in memory because the disk was full reached the disk after all.
const QString unsavedSessionSavedText =
    QStringLiteral("A session that could not be saved earlier is saved now.");

// Builds the record of a session that has no summary. Both finish paths use it: the save path as
// the final record, the summary path as the one stored before the agent starts. A source that is
// blank after trimming becomes "manual", so the record carries a usable tag in any case.
SessionRecordingSummaryRecord transcriptOnlyRecord(const SessionTranscript& transcript, const QString& source)
{
    const QString trimmedSource = source.trimmed();
    // The length is taken in milliseconds and divided by 1000.0 to keep the fraction: a span of
    // 90500 ms gives 90.5 seconds. An end before the start, as after a clock set back during the
    // session, gives 0 instead of a negative length.
    return SessionRecordingSummaryRecord::make(
        transcript.sessionID, transcript.startedAt, transcript.endedAt,
        std::max<qint64>(0, transcript.startedAt.msecsTo(transcript.endedAt)) / 1000.0,
        static_cast<int>(transcript.segments.size()), static_cast<int>(transcript.speakers.size()),
        std::nullopt, transcript.fullText().trimmed(), std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, trimmedSource.isEmpty() ? QStringLiteral("manual") : trimmedSource,
        QDateTime::currentDateTimeUtc());
}

} // namespace

// Reads the active tag in its normalised form. It has to be asked before the reset at the end of a
// finish, which puts the active tag back to "manual".
QString DictationMeetingSessionRuntime::finishedSessionSource() const
{
    return DictationMenuController::normalizedSessionSummarySource(activeSessionSummarySource_);
}

// Ends the capture in one of three ways. A summary request wins over a plain save, and either of
// them wins over a discard, because that branch returns before the discard flag is looked at. With
// all three flags false the session is dropped, but a recording already in the store is not
// deleted.
void DictationCaptureStopRuntime::stopMeetingCapture(bool triggerTranscriptionJob,
                                                     bool discardSessionRecording,
                                                     bool preserveSessionRecording)
{
    // Everything live is quietened first, so that no timer, level, preview or silence state of
    // this session is carried into its finish or into the next session.
    controller_.meetingSession_.stopSessionLiveStatusTimer();
    // The session's level comes from the session recorder: the dictation recorder never ran
    // and is left alone.
    controller_.recordingFeedback_.setLiveFeedback({});
    controller_.meetingSession_.setSessionLiveTranscriptPreviewSegments({});
    controller_.meetingSession_.silencePromptTracker_.arm(0);
    controller_.meetingSession_.silencePromptTracker_.lastActivityElapsedSeconds.reset();
    controller_.meetingSession_.silencePromptTracker_.hasPromptedSinceLastActivity = false;
    // Both values are taken at the start: the source because the drop path resets the tag further
    // down, the generation so that a finish that ends late can tell whether another session has
    // begun since.
    const QString source = controller_.meetingSession_.finishedSessionSource();
    const quint64 generation = controller_.meetingSession_.generation_;
    auto& logger = *controller_.dependencies_.observabilitySignalLogger;
    // The finish goes on in callbacks that may run after the controller is gone. The guarded
    // pointer turns null when the controller is destroyed, and the callbacks test it before they
    // touch any member.
    QPointer<DictationMenuController> self(&controller_);

    if (triggerTranscriptionJob || preserveSessionRecording) {
        logger.logSessionLifecycleEvent(SessionLifecycleObservabilityAction::stopped, source);
        controller_.publishObservabilitySignalEvents();
        // The flags and the phase are set before the signal goes out and before the finish starts,
        // so that listeners already see a session being worked on, even if the finish were to
        // answer at once.
        controller_.isSessionSummaryInProgress_ = true;
        controller_.isTranscriptionInProgress_ = true;
        controller_.setDictationUXState({DictationUXPhase::transcribing,
                                         triggerTranscriptionJob
                                             ? QStringLiteral("Summarizing session…")
                                             : QStringLiteral("Saving session…"),
                                         std::nullopt, std::nullopt});
        emit controller_.meetingSessionChanged();
        controller_.refreshRecordingWindow();
        // The notes typed in the meeting window are saved with the session.
        std::optional<QString> notes;
        // The coordinator is stopped before the transcript is collected. Its notes are then passed
        // by value through the callbacks, so what is saved does not depend on the coordinator's
        // later state. Without a coordinator or a completion the notes stay empty.
        if (controller_.dependencies_.meetingSessionCoordinator) {
            if (const auto completion =
                    controller_.dependencies_.meetingSessionCoordinator->stopSession())
                notes = completion->notesMarkdown;
        }
        if (triggerTranscriptionJob)
            controller_.meetingSession_.finalizeSessionSummary(generation, notes);
        else
            controller_.meetingSession_.finalizeSessionSave(generation, notes);
        return;
    }

    const bool discards = discardSessionRecording;
    logger.logSessionLifecycleEvent(discards ? SessionLifecycleObservabilityAction::discarded
                                             : SessionLifecycleObservabilityAction::stopped,
                                    source);
    controller_.publishObservabilitySignalEvents();
    // A dropped session's notes stay in their draft (the next start keeps them as a session of
    // their own) unless the user discards the session, and with it what was typed for it.
    if (controller_.dependencies_.meetingSessionCoordinator) {
        if (const auto completion =
                controller_.dependencies_.meetingSessionCoordinator->stopSession();
            completion && discards)
            controller_.dependencies_.meetingSessionCoordinator->discardDraft(
                completion->sessionID);
    }
    // The stream is cancelled here, not finalised as on the saving paths, since nobody waits for
    // its last words.
    controller_.meetingSession_.cancelMeetingSystemAudioStreamingPipelineIfNeeded();
    // A dropped session keeps no journal.
    if (const auto journaled =
            std::exchange(controller_.meetingSession_.journaledSessionID_, std::nullopt);
        journaled && controller_.dependencies_.meetingSessionJournal)
        controller_.dependencies_.meetingSessionJournal->remove(*journaled);
    if (controller_.dependencies_.sessionRecordingManager) {
        // The resets below do not wait for this callback, so it relies only on what it captured:
        // the guarded pointer and the discard flag.
        controller_.dependencies_.sessionRecordingManager->endSession(
            [self, discards](std::optional<SessionTranscript> transcript) {
                if (!self)
                    return;
                // A dropped session keeps none of its audio.
                self->dependencies_.sessionRecordingManager->discardHeldSystemAudio();
                // The held audio goes in both cases, but the stored recording is deleted only on a
                // real discard. A transcript is needed for that because the session's id is taken
                // from it.
                if (!discards || !transcript || !self->dependencies_.sessionRecordingStore)
                    return;
                self->dependencies_.sessionRecordingStore->deleteSessionRecording(transcript->sessionID);
                // No fallback record is passed: with one, the session just deleted would be put
                // back at the top of the list.
                self->meetingSession_.refreshSessionRecordingSummaries(std::nullopt);
            });
    }
    // The dropped session has nothing left to finish, so its tag and settings override are reset
    // right here, without the generation check that the saving paths make in resetFinishedSession.
    controller_.meetingSession_.pendingSessionSummarySource_.reset();
    controller_.meetingSession_.activeSessionSummarySource_ = QStringLiteral("manual");
    controller_.meetingSession_.captureSettingsOverride_.reset();
    controller_.dependencies_.latestDictationAudioStore->storeLatestRecordingURL(std::nullopt);
    controller_.isSessionSummaryInProgress_ = false;
    controller_.isTranscriptionInProgress_ = false;
    emit controller_.meetingSessionChanged();
    controller_.refreshRecordingWindow();
    controller_.meetingSession_.restoreRecordingModeAfterAutoSessionIfNeeded();
    controller_.refreshDictationUXStateForAvailability();
}

// Collects the final transcript in up to three steps: the recorder ends the session, the system
// audio stream is closed, and if the stream gave nothing the held system audio is transcribed. The
// answer is empty when there is no recorder or no transcript. Once the controller has been
// destroyed the callback is not called at all, so nothing that must happen in that case may depend
// on it.
void DictationMeetingSessionRuntime::finalizedMeetingSessionTranscript(
    std::function<void(std::optional<SessionTranscript>)> done)
{
    // The member outlives a session, so a warning from an earlier finish has to go before this one
    // starts, or it would be reported again for a session it does not concern.
    systemAudioStreamWarningMessage_.reset();
    if (!controller_.dependencies_.sessionRecordingManager) {
        cancelMeetingSystemAudioStreamingPipelineIfNeeded();
        done(std::nullopt);
        return;
    }
    QPointer<DictationMenuController> self(&controller_);
    controller_.dependencies_.sessionRecordingManager->endSession([self, done](std::optional<
                                                                               SessionTranscript>
                                                                                   transcript) {
        if (!self)
            return;
        // The stream is ended whether or not a transcript exists.
        self->meetingSession_.finalizeMeetingSystemAudioStreamingPipelineIfNeeded(
            [self, transcript, done](MeetingSystemAudioStreamEnd end) {
                SessionRecordingManaging* recorder = self->dependencies_.sessionRecordingManager;
                // System segments may already be in the recorder's transcript. Transcribing the
                // held audio as well would then give the same speech twice.
                const bool hasSystemSegments =
                    transcript && std::any_of(transcript->segments.begin(), transcript->segments.end(),
                                              [](const TranscriptSegment& segment) {
                                                  return segment.source == TranscriptAudioSource::system;
                                              });
                // The held audio is not needed in four cases: there is no transcript to add to, no
                // stream ran, the stream delivered an update, or system segments are there
                // already. For example, a stream that ran and failed without an update, beside a
                // transcript with only microphone segments, passes all four tests and goes on to
                // the chunked transcription below.
                if (!transcript || !end.hadStream || end.update || hasSystemSegments) {
                    recorder->discardHeldSystemAudio();
                    done(transcript
                             ? std::optional(
                                   DictationMenuController::mergingMeetingSystemAudioTranscript(
                                       end.update, *transcript))
                             : std::nullopt);
                    return;
                }
                // The stream failed or heard nothing: the far side's words come from the
                // system audio the recorder kept, transcribed in chunks like the microphone.
                const bool failed = end.failed;
                // The transcript and the failure flag are captured by value, because the enclosing
                // callback has returned by the time a slow transcription answers.
                recorder->transcribeHeldSystemAudio(
                    *transcript, [self, transcript, failed, done](std::optional<SessionTranscript> withSystem) {
                        if (!self)
                            return;
                        if (!withSystem) {
                            // Nothing was captured: the inferred warning says so.
                            done(transcript);
                            return;
                        }
                        // Looks for at least one system segment in the new transcript. It decides
                        // only the wording of the warning; the transcript is handed on either way.
                        const bool hasText =
                            std::any_of(withSystem->segments.begin(), withSystem->segments.end(),
                                        [](const TranscriptSegment& segment) {
                                            return segment.source == TranscriptAudioSource::system;
                                        });
                        // Each form of this message contains "system audio". The check in
                        // inferredMeetingSystemAudioWarningMessage finds that phrase and adds no
                        // second, more general warning about the same problem. Keep the phrase
                        // when rewording.
                        QString warning = failed ? QStringLiteral("The live system audio transcript failed.")
                                                 : QStringLiteral("The live system audio transcript came back empty.");
                        warning += hasText
                                       ? QStringLiteral(" The captured system audio was transcribed in chunks instead.")
                                       : QStringLiteral(" The captured system audio gave no transcript either.");
                        // Set before the transcript is handed on, because the receiver builds the
                        // session's warning from this member while it handles the answer.
                        self->meetingSession_.systemAudioStreamWarningMessage_ = warning;
                        done(withSystem);
                    });
            });
    });
}

// Puts the stream's warning first and the caller's after it, each trimmed and on its own line.
// Blank messages are left out, and if none remains the result is empty rather than an empty
// string, since callers take any value as a reason to warn.
std::optional<QString> DictationMeetingSessionRuntime::sessionFinishBaseWarningMessage(
    const std::optional<QString>& warningMessage) const
{
    QStringList messages;
    for (const auto& message : {systemAudioStreamWarningMessage_, warningMessage}) {
        if (message && !message->trimmed().isEmpty())
            messages.append(message->trimmed());
    }
    if (messages.isEmpty())
        return std::nullopt;
    return messages.join(QLatin1Char('\n'));
}

// Finishes a session with a summary: get the transcript, store it raw, run the summariser on the
// pool, then return to the GUI thread to settle the save and show the result. When summaries are
// off or there is no summariser, it completes straight after the raw save.
void DictationMeetingSessionRuntime::finalizeSessionSummary(quint64 generation,
                                                            const std::optional<QString>& notes)
{
    QPointer<DictationMenuController> self(&controller_);
    finalizedMeetingSessionTranscript([self, generation, notes](std::optional<SessionTranscript> transcript) {
        if (!self)
            return;
        // stopMeetingCapture emptied the preview already. It is emptied again here because the
        // recorder and the stream were still being closed in between.
        self->meetingSession_.setSessionLiveTranscriptPreviewSegments({});
        const QString source = self->meetingSession_.finishedSessionSource();
        if (!transcript) {
            self->meetingSession_.finishSessionWithoutTranscript(
                generation, QStringLiteral("summarize_failed_no_transcript"), source);
            return;
        }
        // The session is stored with its raw transcript before any summary runs: a quit, a
        // crash or a kill while the agent works loses nothing, and the summary replaces the
        // record when it lands.
        SessionSummarizationResult saved;
        // The notes go into this first record too, so they are on disk with the transcript even if
        // the summary never arrives.
        saved.record = transcriptOnlyRecord(*transcript, source).withNotes(notes);
        saved.saveOutcome = self->meetingSession_.persistFinishedSession(saved.record, *transcript);
        // Without a rule store there is no setting to read, and summaries count as turned off.
        const bool summariesOn =
            self->dependencies_.cliAppRuleStore && self->dependencies_.cliAppRuleStore->loadMeetingSummaryEnabled();
        SessionSummarizing* summarizer = self->dependencies_.sessionSummarizer;
        if (!summariesOn || !summarizer) {
            // The notice about summaries says that the session was saved, so it is used only when
            // the save worked. Otherwise the outcome's own message takes its place.
            saved.warningMessage = saved.saveOutcome.saved ? summariesTurnedOffText : saved.saveOutcome.userMessage();
            self->meetingSession_.completeSessionSummary(generation, *transcript, source, saved);
            return;
        }
        // Marked until the summary lands, so that a kill or a quit while the agent works
        // leaves it for the next start.
        PendingSessionSummaries* pending = self->dependencies_.pendingSessionSummaries;
        if (pending && saved.saveOutcome.saved) {
            // A mark that cannot be written does not stop the summary. What is lost is only the
            // chance for the next start to take it up after an interruption, so the error goes to
            // stderr and the work continues.
            if (auto marked = pending->mark(transcript->sessionID); !marked)
                std::fprintf(stderr, "[rezuror] the summary's mark was not kept: %s\n",
                             qPrintable(marked.error()));
        }
        // The summariser runs agent processes to their end: off the GUI thread, on a pool the
        // controller waits for before it goes, with the answer brought back to it.
        self->meetingSession_.summaryTasks_->start([self, generation, summarizer, pending,
                                                    transcript = *transcript, source, notes] {
            // This runs on a pool thread and blocks until the summariser is done. The controller's
            // members are not touched here; the guarded pointer is only carried along and tested
            // on the GUI thread.
            SessionSummarizationResult result = summarizer->summarizeAndPersist(transcript, source, notes);
            // The application object is the receiver, not the controller, because the controller
            // may be gone by now while the application still has an event loop to deliver to.
            // Without an application there is nowhere to bring the result, and the raw record
            // saved earlier remains.
            QCoreApplication* application = QCoreApplication::instance();
            if (!application)
                return;
            QMetaObject::invokeMethod(
                application,
                [self, generation, pending, transcript, source, result] {
                    if (!self)
                        return;
                    // A quit stops the agent: what it left is no summary, and the mark stays.
                    if (pending && !self->isQuitting_)
                        pending->clear(transcript.sessionID);
                    // The summariser has already saved its record, so only the follow-up half of
                    // persistFinishedSession is run. Calling the whole method would write the
                    // session a second time.
                    self->meetingSession_.followFinishedSessionSave(result.record, transcript,
                                                                    result.saveOutcome);
                    self->meetingSession_.completeSessionSummary(generation, transcript, source,
                                                                 result);
                },
                Qt::QueuedConnection);
        });
    });
}

// Saves the session and settles what follows from the outcome in one step. Without a store the
// outcome is the default one, and neither the waiting list nor the draft and journal are touched.
SessionRecordingSaveOutcome
DictationMeetingSessionRuntime::persistFinishedSession(const SessionRecordingSummaryRecord& record,
                                                       const SessionTranscript& transcript)
{
    SessionRecordingSaveOutcome outcome;
    if (controller_.dependencies_.sessionRecordingStore)
        outcome = controller_.dependencies_.sessionRecordingStore->saveSessionRecording(record,
                                                                                        transcript);
    followFinishedSessionSave(record, transcript, outcome);
    return outcome;
}

// Does the bookkeeping after a save attempt. If neither the store nor a recovery file took the
// session, it joins the waiting list and its draft and journal stay. A recovery file counts as
// kept: the session leaves the list, and its draft and journal are removed. The arguments must not
// refer into the waiting list, because the entry is erased before the record's id is read again.
void DictationMeetingSessionRuntime::followFinishedSessionSave(
    const SessionRecordingSummaryRecord& record, const SessionTranscript& transcript,
    const SessionRecordingSaveOutcome& outcome)
{
    if (!controller_.dependencies_.sessionRecordingStore)
        return;
    // Entries are matched by record id, so a session waits at most once. If the raw record fails
    // and the summarised one with the same id fails too, the second replaces the first and the
    // retry writes the newer.
    const auto kept = std::find_if(unsavedFinishedSessions_.begin(), unsavedFinishedSessions_.end(),
                                   [&](const UnsavedFinishedSession& unsaved) { return unsaved.record.id == record.id; });
    if (!outcome.saved && !outcome.recoveryFilePath) {
        // Neither the database nor a recovery file took it (a full disk): it waits here.
        if (kept != unsavedFinishedSessions_.end())
            *kept = {record, transcript};
        else
            unsavedFinishedSessions_.push_back({record, transcript});
        // The timer is made at the first failure and belongs to the controller, which destroys it
        // along with itself. Later failures use the same timer, so the connection is made once.
        if (!unsavedFinishedSessionRetryTimer_) {
            unsavedFinishedSessionRetryTimer_ = new QTimer(&controller_);
            unsavedFinishedSessionRetryTimer_->setInterval(
                controller_.dependencies_.unsavedSessionRetryInterval);
            QObject::connect(unsavedFinishedSessionRetryTimer_, &QTimer::timeout, &controller_,
                             [this] { retryUnsavedFinishedSessions(); });
        }
        // Starting a timer that is already running begins its interval anew, so a new failure
        // moves the next attempt a full interval away.
        unsavedFinishedSessionRetryTimer_->start();
        return;
    }
    if (kept != unsavedFinishedSessions_.end())
        unsavedFinishedSessions_.erase(kept);
    // With nothing left to wait for, the timer would only wake the program for empty rounds.
    if (unsavedFinishedSessions_.empty() && unsavedFinishedSessionRetryTimer_)
        unsavedFinishedSessionRetryTimer_->stop();
    // The notes and the transcript so far are with the session now.
    if (controller_.dependencies_.meetingSessionCoordinator)
        controller_.dependencies_.meetingSessionCoordinator->discardDraft(record.id);
    if (controller_.dependencies_.meetingSessionJournal)
        controller_.dependencies_.meetingSessionJournal->remove(record.id);
    // The id is cleared only if it is this session's. When a newer session has put its own id
    // there, that one stays, and an empty value matches nothing.
    if (journaledSessionID_ == record.id)
        journaledSessionID_.reset();
    // A write that worked again may take what was waiting.
    if (outcome.saved && !unsavedFinishedSessions_.empty())
        QTimer::singleShot(0, &controller_, [this] { retryUnsavedFinishedSessions(); });
}

// Tries the waiting sessions in the order they were added, from the timer or soon after another
// save has worked. Sessions written in an earlier step stay written when a later one fails.
void DictationMeetingSessionRuntime::retryUnsavedFinishedSessions()
{
    if (!controller_.dependencies_.sessionRecordingStore)
        return;
    bool savedAny = false;
    // The loop runs over a copy. followFinishedSessionSave erases the entry from the real list,
    // which would invalidate the iterators and the references passed to it.
    for (const UnsavedFinishedSession& unsaved : std::vector(unsavedFinishedSessions_)) {
        const SessionRecordingSaveOutcome outcome =
            controller_.dependencies_.sessionRecordingStore->saveSessionRecording(
                unsaved.record, unsaved.transcript);
        if (!outcome.saved && !outcome.recoveryFilePath)
            break; // the disk is still full
        // Takes the entry off the waiting list, removes its draft and journal, and stops the timer
        // once the list is empty.
        followFinishedSessionSave(unsaved.record, unsaved.transcript, outcome);
        savedAny = savedAny || outcome.saved;
    }
    // A session that reached only a recovery file leaves the waiting list but is not in the store,
    // so it is not announced as saved and the list is not reloaded for it.
    if (!savedAny)
        return;
    // The store can give these records back itself, so no fallback is needed. One notice covers
    // the whole round, however many sessions were written.
    refreshSessionRecordingSummaries(std::nullopt);
    controller_.dependencies_.transcriptionFailureNotificationPresenter
        ->presentTranscriptionFailureNotification(unsavedSessionSavedText);
}

// Reports the end of the summary path, whether the summariser ran or only the raw transcript was
// stored. It must run on the GUI thread, since it sets the controller's state and emits its
// signals. The reset comes last because it may restore the recording mode.
void DictationMeetingSessionRuntime::completeSessionSummary(
    quint64 generation, const SessionTranscript& transcript, const QString& source,
    const SessionSummarizationResult& result)
{
    // Up to three messages are combined, in this order: the stream's warning, the result's
    // warning, and the inferred one about missing system audio.
    const std::optional<QString> warning =
        DictationMenuController::effectiveMeetingSummaryWarningMessage(
            transcript, sessionFinishBaseWarningMessage(result.warningMessage));
    controller_.dependencies_.observabilitySignalLogger->logSessionLifecycleEvent(
        SessionLifecycleObservabilityAction::summarized, source);
    controller_.publishObservabilitySignalEvents();
    recordMeetingSessionDiagnostics(transcript, QStringLiteral("summarized"), source, warning);
    controller_.sessionSummaryWarningMessage_ = warning;
    // The record is passed as a fallback so that the session appears in the list even when the
    // store did not take it.
    refreshSessionRecordingSummaries(result.record);
    if (warning) {
        controller_.dependencies_.transcriptionFailureNotificationPresenter
            ->presentTranscriptionFailureNotification(*warning);
        controller_.setDictationUXState(
            {DictationUXPhase::done,
             QStringLiteral("Session saved with warning. Review the latest summary."), std::nullopt,
             std::nullopt});
    } else {
        controller_.setDictationUXState({DictationUXPhase::done,
                                         QStringLiteral("Session summarized and saved."),
                                         std::nullopt, std::nullopt});
    }
    resetFinishedSession(generation);
}

// Finishes a session without a summary: the transcript and notes are stored once, and all of it
// happens in the transcript callback with no pool task.
void DictationMeetingSessionRuntime::finalizeSessionSave(quint64 generation,
                                                         const std::optional<QString>& notes)
{
    QPointer<DictationMenuController> self(&controller_);
    finalizedMeetingSessionTranscript([self, generation, notes](std::optional<SessionTranscript> transcript) {
        if (!self)
            return;
        self->meetingSession_.setSessionLiveTranscriptPreviewSegments({});
        const QString source = self->meetingSession_.finishedSessionSource();
        if (!transcript) {
            self->meetingSession_.finishSessionWithoutTranscript(
                generation, QStringLiteral("save_failed_no_transcript"), source);
            return;
        }
        // This is the warning for a save that works. If the save fails, it is built again from the
        // start with the save's message included, so that the order and the check against repeated
        // system audio warnings still hold.
        std::optional<QString> warning =
            DictationMenuController::effectiveMeetingSummaryWarningMessage(
                *transcript, self->meetingSession_.sessionFinishBaseWarningMessage(std::nullopt));
        const SessionRecordingSummaryRecord record = transcriptOnlyRecord(*transcript, source).withNotes(notes);
        if (self->dependencies_.sessionRecordingStore) {
            const SessionRecordingSaveOutcome outcome =
                self->meetingSession_.persistFinishedSession(record, *transcript);
            // A save that failed is not reported as saved.
            if (!outcome.saved)
                warning = DictationMenuController::effectiveMeetingSummaryWarningMessage(
                    *transcript,
                    self->meetingSession_.sessionFinishBaseWarningMessage(outcome.userMessage()));
        }
        self->meetingSession_.recordMeetingSessionDiagnostics(
            *transcript, QStringLiteral("saved_transcript_only"), source, warning);
        self->sessionSummaryWarningMessage_ = warning;
        self->meetingSession_.refreshSessionRecordingSummaries(record);
        if (warning) {
            self->dependencies_.transcriptionFailureNotificationPresenter->presentTranscriptionFailureNotification(
                *warning);
            self->setDictationUXState({DictationUXPhase::done,
                                       QStringLiteral("Session saved with warning. Review diagnostics."),
                                       std::nullopt, std::nullopt});
        } else {
            self->setDictationUXState(
                {DictationUXPhase::done, QStringLiteral("Session saved."), std::nullopt, std::nullopt});
        }
        self->meetingSession_.resetFinishedSession(generation);
    });
}

// The common end of both paths when no transcript came back. The action tells the diagnostics
// which path it was. The journal entry is removed, while the notes draft is left alone.
void DictationMeetingSessionRuntime::finishSessionWithoutTranscript(quint64 generation,
                                                                    const QString& action,
                                                                    const QString& source)
{
    // Nothing was transcribed to keep; notes typed meanwhile stay in their draft.
    if (const auto journaled = std::exchange(journaledSessionID_, std::nullopt);
        journaled && controller_.dependencies_.meetingSessionJournal)
        controller_.dependencies_.meetingSessionJournal->remove(*journaled);
    controller_.dependencies_.transcriptionFailureNotificationPresenter
        ->presentTranscriptionFailureNotification(noTranscriptText);
    // With no transcript given, the snapshot takes its start from the active snapshot if there is
    // one and its end from the current time.
    recordMeetingSessionDiagnostics(std::nullopt, action, source, noTranscriptText);
    controller_.setDictationUXState(
        {DictationUXPhase::failed, noTranscriptText, std::nullopt, std::nullopt});
    resetFinishedSession(generation);
}

// Puts the session's state back after a finish. The progress flag is cleared in any case, the rest
// only if no newer session has begun. If the finish of generation 4 ends while generation 5 is
// current, 4 differs from 5 and the method returns before it can reset the newer session's tag or
// override.
void DictationMeetingSessionRuntime::resetFinishedSession(quint64 generation)
{
    controller_.isSessionSummaryInProgress_ = false;
    emit controller_.meetingSessionChanged();
    // A newer session owns the source tag, the override and the capture kind now.
    if (generation != generation_)
        return;
    pendingSessionSummarySource_.reset();
    activeSessionSummarySource_ = QStringLiteral("manual");
    captureSettingsOverride_.reset();
    controller_.results_.completeTranscriptionLifecycle();
    restoreRecordingModeAfterAutoSessionIfNeeded();
}

// Writes the snapshot of a finished session from three sources: the transcript for times and
// counts, the snapshot taken while the session was active for its capture setup, and the current
// settings when there is no active one.
void DictationMeetingSessionRuntime::recordMeetingSessionDiagnostics(
    const std::optional<SessionTranscript>& transcript, const QString& action,
    const QString& source, const std::optional<QString>& warningMessage)
{
    // This is a reference to the controller's member, not a copy. It is empty after the reset near
    // the end, so everything needed from it has to be read before that.
    const std::optional<MeetingSessionDiagnosticsSnapshot>& active =
        controller_.activeMeetingSessionDiagnosticsSnapshot_;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    MeetingSessionDiagnosticsSnapshot snapshot;
    // The transcript's start is preferred, then the active snapshot's, and the current time is the
    // last resort, which makes start and end the same.
    snapshot.startedAt = transcript ? transcript->startedAt : active ? active->startedAt : now;
    snapshot.endedAt = transcript ? transcript->endedAt : now;
    snapshot.action = action;
    snapshot.source = source;
    snapshot.systemAudioTarget = active ? active->systemAudioTarget : QStringLiteral("unknown");
    if (transcript && transcript->systemAudioFileURL)
        snapshot.systemAudioArtifactPath = transcript->systemAudioFileURL->toLocalFile();
    else if (active)
        snapshot.systemAudioArtifactPath = active->systemAudioArtifactPath;
    if (active) {
        snapshot.captureScope = active->captureScope;
        snapshot.includesMicrophone = active->includesMicrophone;
        snapshot.transcriptionModeDescription = active->transcriptionModeDescription;
        snapshot.chunkDurationSeconds = active->chunkDurationSeconds;
        snapshot.chunkOverlapSeconds = active->chunkOverlapSeconds;
    } else {
        // Without an active snapshot the present settings stand in for those the session ran with,
        // together with fixed chunk figures of 8 and 2 seconds.
        const MeetingCaptureSettings settings = effectiveMeetingCaptureSettings();
        snapshot.captureScope = settings.captureScope;
        snapshot.includesMicrophone = settings.includesMicrophone;
        snapshot.transcriptionModeDescription =
            controller_.meetingSessionTranscriptionModeDescription();
        snapshot.chunkDurationSeconds = 8.0;
        snapshot.chunkOverlapSeconds = 2.0;
    }
    if (transcript) {
        snapshot.totalSegments = static_cast<int>(transcript->segments.size());
        for (const TranscriptSegment& segment : transcript->segments) {
            // Whatever is not system audio counts as microphone, so the two counts add up to the
            // total: 12 segments with 5 from the system leave 7 for the microphone.
            if (segment.source == TranscriptAudioSource::system)
                ++snapshot.systemSegments;
            else
                ++snapshot.microphoneSegments;
        }
        snapshot.speakerCount = static_cast<int>(transcript->speakers.size());
    }
    snapshot.warningMessage =
        warningMessage ? warningMessage : controller_.sessionSummaryWarningMessage_;
    controller_.latestMeetingSessionDiagnostics_ = snapshot;
    // The active snapshot belongs to the session just finished. Left in place, it would lend its
    // target and scope to the next session's diagnostics.
    controller_.activeMeetingSessionDiagnosticsSnapshot_.reset();
    emit controller_.meetingSessionChanged();
}

// Rebuilds the list and the loaded details from the store and announces them with one signal.
// Without a store the list holds at most the fallback record and the details are empty. Each call
// reads the detail of every listed session, so its cost grows with their number.
void DictationMeetingSessionRuntime::refreshSessionRecordingSummaries(
    const std::optional<SessionRecordingSummaryRecord>& fallbackRecord)
{
    std::vector<SessionRecordingSummaryRecord> records;
    if (controller_.dependencies_.sessionRecordingStore)
        records = controller_.dependencies_.sessionRecordingStore->loadSessionRecordings();
    // A record the store could not give back (its save failed) is still listed until the
    // next refresh, so that the user sees what was just finished.
    if (fallbackRecord &&
        std::none_of(records.begin(), records.end(),
                     [&](const SessionRecordingSummaryRecord& record) { return record.id == fallbackRecord->id; }))
        records.insert(records.begin(), *fallbackRecord);
    // The local list is moved from here and must not be read afterwards; the loop below goes over
    // the member instead.
    controller_.sessionRecordingSummaries_ = std::move(records);
    // The loaded details follow the list: a retitled session's detail carries its new record,
    // and the details of sessions no longer listed go.
    std::map<QUuid, SessionRecordingDetail> details;
    if (controller_.dependencies_.sessionRecordingStore) {
        for (const SessionRecordingSummaryRecord& record : controller_.sessionRecordingSummaries_) {
            if (auto detail =
                    controller_.dependencies_.sessionRecordingStore->loadSessionRecordingDetail(
                        record.id))
                details.insert_or_assign(record.id, std::move(*detail));
        }
    }
    // The new map replaces the old one whole and before the signal, so listeners find the list and
    // the details in step. A session whose detail could not be loaded has no entry.
    controller_.sessionRecordingDetailsByID_ = std::move(details);
    emit controller_.meetingSessionChanged();
}

// Works out from the transcript alone whether the far side of the meeting is missing. It stays
// silent when there are system segments or when an earlier message already covers the subject.
// Otherwise the presence of an audio file decides between "not captured" and "captured, but no
// transcript".
std::optional<QString>
DictationMenuController::inferredMeetingSystemAudioWarningMessage(const SessionTranscript& transcript,
                                                                  const QStringList& existingWarningMessages)
{
    if (std::any_of(transcript.segments.begin(), transcript.segments.end(),
                    [](const TranscriptSegment& segment) { return segment.source == TranscriptAudioSource::system; }))
        return std::nullopt;
    // The messages are lowered before the search, so the topics must be written in lower case. A
    // message starting with "Screen recording" becomes "screen recording" and matches the second
    // topic.
    const QString existing = existingWarningMessages.join(QLatin1Char(' ')).toLower();
    for (const char* topic : {"system audio", "screen recording", "audio recording"}) {
        if (existing.contains(QLatin1String(topic)))
            return std::nullopt;
    }
    if (!transcript.systemAudioFileURL)
        return QStringLiteral("No system audio was captured. Check that the sound server has an output device and the "
                              "meeting capture scope.");
    return QStringLiteral("System audio was captured, but no system transcript was produced.");
}

// Adds the inferred system audio warning to the one the caller has. An empty result means that the
// session finished without anything to warn about.
std::optional<QString>
DictationMenuController::effectiveMeetingSummaryWarningMessage(const SessionTranscript& transcript,
                                                               const std::optional<QString>& baseWarningMessage)
{
    QStringList messages;
    if (baseWarningMessage && !baseWarningMessage->trimmed().isEmpty())
        messages.append(baseWarningMessage->trimmed());
    // The base message is passed along as already said, which keeps the inferred warning from
    // repeating it in other words.
    if (const auto inferred = inferredMeetingSystemAudioWarningMessage(transcript, messages))
        messages.append(*inferred);
    if (messages.isEmpty())
        return std::nullopt;
    return messages.join(QLatin1Char('\n'));
}

// Turns a source tag into a name to show. Nothing is returned for an empty or "manual" tag, nor
// for one with no words in it: "auto_" loses its prefix, becomes empty and yields no name.
std::optional<QString> DictationMenuController::sessionSourceDisplayName(const QString& source)
{
    QString tag = source.trimmed().toLower();
    if (tag.isEmpty() || tag == QLatin1String("manual"))
        return std::nullopt;
    if (tag == QLatin1String("dictation_translation"))
        return QStringLiteral("Translation Mode");
    // Five is the length of "auto_", so "auto_zoom" becomes "zoom" and gets the same name as a tag
    // without the prefix.
    if (tag.startsWith(QLatin1String("auto_")))
        tag.remove(0, 5);
    static const std::pair<const char*, const char*> knownNames[] = {
        {"zoom", "Zoom"},       {"teams", "Teams"},     {"facetime", "FaceTime"},
        {"webex", "Webex"},     {"discord", "Discord"}, {"slack", "Slack"},
    };
    // The entry may be found anywhere in the tag, so "zoom_call" matches as well. The first entry
    // in table order wins: a tag with both "slack" and "zoom" is shown as Zoom.
    for (const auto& [needle, name] : knownNames) {
        if (tag.contains(QLatin1String(needle)))
            return QString::fromLatin1(name);
    }
    QStringList words;
    // Unknown tags are made readable word by word: "auto_team_call" gives "Team Call". Empty parts
    // are skipped, so a double underscore leaves no extra space. The tag was lowered above, so
    // capitals inside a word are lost.
    for (const QString& part : tag.split(QLatin1Char('_'), Qt::SkipEmptyParts))
        words.append(part.left(1).toUpper() + part.mid(1));
    if (words.isEmpty())
        return std::nullopt;
    return words.join(QLatin1Char(' '));
}

} // namespace rezuror
