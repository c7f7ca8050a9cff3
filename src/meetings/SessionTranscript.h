#pragma once

#include "meetings/SessionSpeaker.h"
#include "meetings/TranscriptSegment.h"

#include <QDateTime>
#include <QJsonObject>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <vector>

namespace rezuror {

// What one recorded session produced.
struct SessionTranscript {
    QUuid sessionID;
    QDateTime startedAt;
    QDateTime endedAt;
    std::vector<TranscriptSegment> segments; // in segment order
    std::vector<SessionSpeaker> speakers;    // in speaker order
    std::optional<QUrl> systemAudioFileURL;  // the retained system-audio recording

    SessionTranscript() = default;
    // Every producer goes through this: it puts segments and speakers into their orders
    // (both stable sorts).
    SessionTranscript(QUuid sessionID, QDateTime startedAt, QDateTime endedAt,
                      std::vector<TranscriptSegment> segments, std::vector<SessionSpeaker> speakers,
                      std::optional<QUrl> systemAudioFileURL);

    bool operator==(const SessionTranscript&) const = default;

    // Every segment's text in stored order, joined with one space; empty texts keep their
    // separators.
    QString fullText() const;

    // Keys "sessionID", "startedAt", "endedAt", "segments", "speakers",
    // "systemAudioFileURL" (only when present).
    QJsonObject toJson() const;
    // Keeps the arrays as read, unsorted; fails as a whole when any nested record fails.
    static std::optional<SessionTranscript> fromJson(const QJsonValue& value);
};

} // namespace rezuror
