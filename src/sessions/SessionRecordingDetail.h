#pragma once

#include "meetings/SessionSpeaker.h"
#include "meetings/TranscriptSegment.h"
#include "sessions/SessionRecordingSummaryRecord.h"

#include <QString>

#include <optional>
#include <vector>

namespace rezuror {

// The segments of one speaker key of a stored session, in the detail's segment order.
struct SessionSpeakerTranscriptGroup {
    QString id; // the trimmed speaker identifier, or "unknown"
    QString label;
    std::vector<TranscriptSegment> segments;

    bool operator==(const SessionSpeakerTranscriptGroup&) const = default;
};

// A stored session with its segments and speakers in display order: segments by index,
// offset, time stamp and id text; speakers by first appearance, then identifier.
struct SessionRecordingDetail {
    SessionRecordingSummaryRecord record;
    std::vector<TranscriptSegment> segments;
    std::vector<SessionSpeaker> speakers;

    SessionRecordingDetail(SessionRecordingSummaryRecord record,
                           std::vector<TranscriptSegment> segments,
                           std::vector<SessionSpeaker> speakers);

    bool operator==(const SessionRecordingDetail&) const = default;

    // The stored name of the speaker (found ignoring case), else the default label;
    // "Unknown speaker" for no identifier.
    QString speakerLabel(const std::optional<QString>& speakerID) const;
    // The default label only, never a stored name.
    static QString defaultSpeakerLabel(const QString& speakerID);
    // One group per speaker key in order of first appearance; unnamed "unknown" and
    // "unknown_system" segments and those without a speaker share the group "unknown".
    std::vector<SessionSpeakerTranscriptGroup> transcriptGroupsBySpeaker() const;
    // The trimmed display name of the first speaker whose identifier equals the given one
    // ignoring case, when that speaker has one.
    std::optional<QString> storedDisplayName(const QString& trimmedID) const;
};

} // namespace rezuror
