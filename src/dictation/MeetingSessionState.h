#pragma once

#include "dictation/MeetingSessionDiagnosticsSnapshot.h"
#include "meetings/MeetingCaptureSettings.h"
#include "meetings/MeetingWindowSettings.h"
#include "meetings/TranscriptSegment.h"
#include "sessions/SessionRecordingDetail.h"
#include "sessions/SessionRecordingSummaryRecord.h"

#include <QString>
#include <QUuid>

#include <map>
#include <optional>
#include <vector>

namespace rezuror {

// Meeting sessions as the views see them (announced by meetingSessionChanged()): the capture
// and window settings, the live preview of a running session, the summary in progress and its
// warning, the stored sessions, and the diagnostics of the last one that finished.
// The controller inherits it, and only the controller writes its values.
class MeetingSessionState {
public:
    static inline const QString previousSessionStillSummarizingText = QStringLiteral(
        "The previous session is still being summarized. Start a new one when it is saved.");

    const MeetingCaptureSettings& meetingCaptureSettings() const { return meetingCaptureSettings_; }
    // Whether the meeting window opens by itself when a meeting starts; loaded once at start.
    const MeetingWindowSettings& meetingWindowSettings() const { return meetingWindowSettings_; }
    // Whether the start's recovery of what an earlier run left unfinished is still going.
    bool isMeetingSessionRecoveryRunning() const { return isMeetingSessionRecoveryRunning_; }
    bool isSessionSummaryInProgress() const { return isSessionSummaryInProgress_; }
    const std::optional<QString>& sessionSummaryWarningMessage() const
    {
        return sessionSummaryWarningMessage_;
    }
    const std::vector<TranscriptSegment>& sessionLiveTranscriptPreviewSegments() const
    {
        return sessionLiveTranscriptPreviewSegments_;
    }
    // The stored sessions, latest start first.
    const std::vector<SessionRecordingSummaryRecord>& sessionRecordingSummaries() const
    {
        return sessionRecordingSummaries_;
    }
    const std::map<QUuid, SessionRecordingDetail>& sessionRecordingDetailsByID() const
    {
        return sessionRecordingDetailsByID_;
    }
    const std::optional<MeetingSessionDiagnosticsSnapshot>& latestMeetingSessionDiagnostics() const
    {
        return latestMeetingSessionDiagnostics_;
    }

protected:
    MeetingSessionState() = default;
    ~MeetingSessionState() = default;

    MeetingCaptureSettings meetingCaptureSettings_;
    MeetingWindowSettings meetingWindowSettings_;
    bool isMeetingSessionRecoveryRunning_ = false;
    bool isSessionSummaryInProgress_ = false;
    std::optional<QString> sessionSummaryWarningMessage_;
    std::vector<TranscriptSegment> sessionLiveTranscriptPreviewSegments_;
    std::vector<SessionRecordingSummaryRecord> sessionRecordingSummaries_;
    std::map<QUuid, SessionRecordingDetail> sessionRecordingDetailsByID_;
    std::optional<MeetingSessionDiagnosticsSnapshot> latestMeetingSessionDiagnostics_;
};

} // namespace rezuror
