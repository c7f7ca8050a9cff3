/*
 * Builds transcript segments for the meeting tests around one fixed UTC start time, with short
 * forms for the two audio sources that fill in the speaker key.
 */
#pragma once

#include "meetings/TranscriptSegment.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUuid>

#include <optional>

namespace rezuror::test {

inline QDateTime sessionStart()
{
    return QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9, 250), Qt::UTC);
}

// The default id is evaluated at each call, so two segments built from equal arguments still
// differ; pass an id when a test depends on its value.
inline TranscriptSegment makeSegment(TranscriptAudioSource source, double offset,
                                     const QString& text,
                                     std::optional<QString> speakerID = std::nullopt, int index = 0,
                                     std::optional<QDateTime> timestamp = std::nullopt,
                                     QUuid id = QUuid::createUuid())
{
    TranscriptSegment segment;
    segment.id = id;
    segment.index = index;
    // Without a timestamp the segment sits at the session start plus its offset, cut to whole
    // milliseconds: 12.375 s adds 12375 ms and gives 14:05:21.625.
    segment.timestamp =
        timestamp.value_or(sessionStart().addMSecs(static_cast<qint64>(offset * 1000)));
    segment.offsetSeconds = offset;
    segment.source = source;
    segment.speakerID = std::move(speakerID);
    segment.text = text;
    return segment;
}

inline TranscriptSegment systemSegment(double offset, const QString& text)
{
    return makeSegment(TranscriptAudioSource::system, offset, text,
                       QStringLiteral("unknown_system"));
}

inline TranscriptSegment microphoneSegment(double offset, const QString& text)
{
    return makeSegment(TranscriptAudioSource::microphone, offset, text, QStringLiteral("you"));
}

} // namespace rezuror::test
