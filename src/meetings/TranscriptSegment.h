#pragma once

#include "meetings/TranscriptAudioSource.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace rezuror {

// One transcribed piece of a meeting or notes session. A relabelled segment is a new value
// with the same id.
struct TranscriptSegment {
    QUuid id;
    // Position key within the session, unique per session.
    int index = 0;
    // Wall-clock time at which the piece's audio began.
    QDateTime timestamp;
    // Seconds from the session start to the start of the piece's audio.
    double offsetSeconds = 0;
    TranscriptAudioSource source = TranscriptAudioSource::microphone;
    // "you", "speaker_1" … "speaker_8" or "unknown_system"; absent until labelled.
    std::optional<QString> speakerID;
    // 0…1; absent when the key was set without a measure.
    std::optional<double> speakerConfidence;
    QString text;

    bool operator==(const TranscriptSegment&) const = default;

    // The keyed form: "id", "index", "timestamp", "offsetSeconds", "source", "speakerID",
    // "speakerConfidence", "text"; the two optional keys only when present.
    QJsonObject toJson() const;
    // No value when a required key is missing or of the wrong type, or the source is not
    // one of ours. A null optional reads as absent; unknown keys are ignored.
    static std::optional<TranscriptSegment> fromJson(const QJsonValue& value);
};

// Segment order: offset, then timestamp, then index, then the upper-case text of the id.
bool precedesInSegmentOrder(const TranscriptSegment& a, const TranscriptSegment& b);
// Stable: segments that compare equal keep their relative order.
void sortInSegmentOrder(std::vector<TranscriptSegment>& segments);

} // namespace rezuror
