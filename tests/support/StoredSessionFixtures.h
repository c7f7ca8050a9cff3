#pragma once

#include "meetings/SessionSpeaker.h"
#include "meetings/TranscriptSegment.h"

#include <QDateTime>
#include <QUuid>

namespace rezuror::test {

// The `index`-th segment of a stored session that started at `start`: 8 s after the one
// before it.
inline TranscriptSegment storedSegment(int index, TranscriptAudioSource source, const QString& speaker,
                                       const QString& text, const QDateTime& start)
{
    TranscriptSegment s;
    s.id = QUuid::createUuid();
    s.index = index;
    s.timestamp = start.addSecs(index * 8);
    s.offsetSeconds = index * 8.0;
    s.source = source;
    s.speakerID = speaker;
    s.text = text;
    return s;
}

// One speaker of a stored session, first heard `first` seconds in, with one segment.
inline SessionSpeaker storedSpeaker(const QUuid& sessionID, const QString& key, double first)
{
    SessionSpeaker s;
    s.id = QUuid::createUuid();
    s.sessionID = sessionID;
    s.speakerID = key;
    s.isCurrentUser = key == QStringLiteral("you");
    s.firstSeenOffsetSeconds = first;
    s.lastSeenOffsetSeconds = first;
    s.segmentCount = 1;
    return s;
}

} // namespace rezuror::test
