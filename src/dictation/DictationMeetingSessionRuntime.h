#pragma once

#include "cloud/LiveTranscriptionUpdate.h"
#include "dictation/CaptureStartFailure.h"
#include "dictation/MeetingSystemAudioStreamEnd.h"
#include "dictation/MeetingSystemAudioStreaming.h"
#include "dictation/UnsavedFinishedSession.h"
#include "meetings/DetectedMeetingApp.h"
#include "meetings/MeetingCaptureSettings.h"
#include "meetings/SessionTranscript.h"
#include "meetings/SilencePromptTracker.h"
#include "meetings/TranscriptSegment.h"
#include "models/SessionChunkTranscribing.h"
#include "sessions/SessionRecordingSaveOutcome.h"
#include "sessions/SessionRecordingSummaryRecord.h"
#include "sessions/SessionSummarizing.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThreadPool;
class QTimer;

namespace rezuror {

namespace platform {
struct RunningApplication;
}

class DictationMenuController;

// The controller's meeting sessions: the entries that start one, its live status while it
// records, the live system-audio stream of a cloud meeting, and its finish: the summary,
// the save (kept in memory and tried again while the disk refuses it) and the recovery at
// start of what an earlier run left unfinished. What the views see is published by the
// controller (MeetingSessionState); the controller owns this and alone calls it, on the GUI
// thread.
class DictationMeetingSessionRuntime {
public:
    explicit DictationMeetingSessionRuntime(DictationMenuController& controller);

    // The controller's end: a summary still running uses the summariser and the stores,
    // which go after the controller, and ends first (at a quit its agent was stopped
    // already). So does a recovery, which stops between two pieces of audio and leaves the
    // rest for the next start.
    void waitForSummaryAndRecovery();

    // The entries, the session's start and its live status.
    void
    startSessionRecordingFromMeetingDetection(const std::optional<DetectedMeetingApp>& detectedApp,
                                              bool shouldPresentAutoStartNotification);
    void finishSessionStartEntry(const std::optional<DetectedMeetingApp>& autoStartNotificationApp);
    std::optional<DetectedMeetingApp> resolvedMeetingAppForManualRecording() const;
    std::optional<DetectedMeetingApp> resolvedMeetingAppForManualRecording(
        const std::optional<platform::RunningApplication>& frontmost) const;
    MeetingCaptureSettings effectiveMeetingCaptureSettings() const;
    std::optional<QString> resolvedSessionSystemAudioApplicationIdentifier(
        const std::optional<QString>& appIdentifier) const;
    std::optional<QString> activeMeetingLocalModelFilePath() const;
    std::expected<std::shared_ptr<SessionChunkTranscribing>, CaptureStartFailure>
    makeMeetingSessionChunkTranscriber() const;
    void
    updateMeetingSessionDiagnosticsOnStart(const QString& source,
                                           const std::optional<QString>& systemAudioAppIdentifier);
    void consumeSessionRecordingWarningsIfNeeded();
    void startSessionLiveStatusTimer();
    void stopSessionLiveStatusTimer();
    void refreshSessionLiveStatus();
    void restoreRecordingModeAfterAutoSessionIfNeeded();
    void setSessionLiveTranscriptPreviewSegments(std::vector<TranscriptSegment> segments);

    // The live system-audio stream of a cloud meeting: made at the start, shown as one live
    // segment, finalised (or cancelled) off the GUI thread at the end.
    std::shared_ptr<MeetingSystemAudioStreaming> makeMeetingSystemAudioStreamingPipeline();
    void finalizeMeetingSystemAudioStreamingPipelineIfNeeded(
        std::function<void(MeetingSystemAudioStreamEnd)> done);
    void cancelMeetingSystemAudioStreamingPipelineIfNeeded();
    void
    showMeetingSystemAudioLiveSegment(const LiveTranscriptionUpdate& update,
                                      const QDateTime& startedAt,
                                      const std::shared_ptr<std::vector<QUuid>>& sentSegmentIDs);

    // The finish.
    void
    finalizedMeetingSessionTranscript(std::function<void(std::optional<SessionTranscript>)> done);
    // The stream's warning, then `warningMessage`, as the base of a finished session's warning.
    std::optional<QString>
    sessionFinishBaseWarningMessage(const std::optional<QString>& warningMessage) const;
    // `notes` are the ones typed in the meeting window, saved with the session.
    void finalizeSessionSummary(quint64 generation, const std::optional<QString>& notes);
    void finalizeSessionSave(quint64 generation, const std::optional<QString>& notes);
    // Saves a finished session and follows the outcome (below).
    SessionRecordingSaveOutcome persistFinishedSession(const SessionRecordingSummaryRecord& record,
                                                       const SessionTranscript& transcript);
    // A session that reached the database or a recovery file needs its notes draft and its
    // journal no longer; one that reached neither (a full disk) is kept in memory and saved
    // again until a write succeeds.
    void followFinishedSessionSave(const SessionRecordingSummaryRecord& record,
                                   const SessionTranscript& transcript,
                                   const SessionRecordingSaveOutcome& outcome);
    void retryUnsavedFinishedSessions();
    void startMeetingSessionRecovery();
    // Runs again, when summaries are on, the summaries an earlier run was cut off in.
    void resumeCutOffSessionSummaries();
    void completeSessionSummary(quint64 generation, const SessionTranscript& transcript,
                                const QString& source, const SessionSummarizationResult& result);
    void finishSessionWithoutTranscript(quint64 generation, const QString& action,
                                        const QString& source);
    void resetFinishedSession(quint64 generation);
    void recordMeetingSessionDiagnostics(const std::optional<SessionTranscript>& transcript,
                                         const QString& action, const QString& source,
                                         const std::optional<QString>& warningMessage);
    void refreshSessionRecordingSummaries(
        const std::optional<SessionRecordingSummaryRecord>& fallbackRecord);
    QString finishedSessionSource() const;

private:
    // The controller's capture, stop and quit paths read and end the running session.
    friend class DictationCaptureStartRuntime;
    friend class DictationCaptureStopRuntime;
    friend class DictationMenuController;

    DictationMenuController& controller_;
    std::vector<UnsavedFinishedSession> unsavedFinishedSessions_;
    // The meeting whose segments go to the journal: from its start until it is stored or dropped.
    std::optional<QUuid> journaledSessionID_;
    QTimer* unsavedFinishedSessionRetryTimer_ = nullptr;
    // The summary of a finished session runs its agent here, one at a time: a new meeting
    // waits for the previous one's.
    QThreadPool* summaryTasks_ = nullptr;
    QThreadPool* recoveryTasks_ = nullptr;
    std::shared_ptr<std::atomic<bool>> recoveryCancelled_ =
        std::make_shared<std::atomic<bool>>(false);

    std::optional<MeetingCaptureSettings> captureSettingsOverride_;
    std::optional<QString> pendingSessionSummarySource_;
    std::optional<QString> pendingSessionSystemAudioAppIdentifier_;
    QString activeSessionSummarySource_ = QStringLiteral("manual");
    bool shouldRestoreRecordingModeAfterAutoSession_ = false;
    QTimer* liveStatusTimer_ = nullptr;
    SilencePromptTracker silencePromptTracker_;
    // Counts session starts: a finish resets the controller only while no newer session
    // has started, so that it never clears the state of the one that follows it.
    quint64 generation_ = 0;
    std::shared_ptr<MeetingSystemAudioStreaming> systemAudioStreamingPipeline_;
    // Why the finished session's system text came from its chunks instead of its stream.
    std::optional<QString> systemAudioStreamWarningMessage_;
};

} // namespace rezuror
