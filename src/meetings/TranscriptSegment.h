#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace rezuror {

// Which side of a meeting a segment was heard on: the user's microphone or the system
// audio of the other participants.
enum class TranscriptAudioSource { microphone, system };

// One transcribed piece of a meeting capture, in the order it was heard.
struct TranscriptSegment {
    QString id;
    int index = 0;
    QDateTime timestamp;
    double offsetSeconds = 0;
    TranscriptAudioSource source = TranscriptAudioSource::microphone;
    std::optional<QString> speakerID;
    std::optional<double> speakerConfidence;
    QString text;

    bool operator==(const TranscriptSegment&) const = default;
};

} // namespace rezuror
