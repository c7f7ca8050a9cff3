#pragma once

#include "meetings/SessionTranscript.h"
#include "sessions/SessionRecordingDetail.h"
#include "sessions/SessionRecordingSaveOutcome.h"
#include "sessions/SessionRecordingSummaryRecord.h"

#include <QUuid>

#include <optional>
#include <vector>

namespace rezuror {

// The stored recording sessions with their segments and speakers. Nothing throws; loads that
// fail give nothing or an empty list, and the writes leave the data as it was.
class SessionRecordingSummaryStoring {
public:
    virtual ~SessionRecordingSummaryStoring() = default;

    // Replaces whatever was stored under the record's id. Says whether it was stored.
    virtual SessionRecordingSaveOutcome
    saveSessionRecording(const SessionRecordingSummaryRecord& record,
                         const SessionTranscript& transcript) = 0;
    virtual std::optional<SessionRecordingSummaryRecord> loadSessionRecording(const QUuid& id) = 0;
    // Latest start first.
    virtual std::vector<SessionRecordingSummaryRecord> loadSessionRecordings() = 0;
    virtual std::optional<SessionRecordingDetail> loadSessionRecordingDetail(const QUuid& id) = 0;
    virtual void deleteSessionRecording(const QUuid& id) = 0;
    virtual void updateSessionRecordingTitle(const QUuid& sessionID,
                                             const std::optional<QString>& title) = 0;
    virtual void updateSessionSpeakerDisplayName(const QUuid& sessionID, const QString& speakerID,
                                                 const std::optional<QString>& displayName) = 0;
};

} // namespace rezuror
