/*
 * Turns a transcript into the text and the speaker names an agent reads. `build` and
 * `participantLabels` both take their names from `label`, so a participant in the list is spelled
 * as in a transcript line, save for labels that differ only in case.
 */
#include "sessions/SpeakerLabeledTranscript.h"

#include "sessions/SessionText.h"
#include "sessions/SpeakerLabels.h"
#include "sessions/TranscriptFormatting.h"

#include <QSet>

namespace rezuror::SpeakerLabeledTranscript {

QString label(const TranscriptSegment& segment, const SessionTranscript& transcript)
{
    const QString trimmed = segment.speakerID ? segment.speakerID->trimmed() : QString();
    if (trimmed.isEmpty()) {
        return SpeakerLabels::unknownSpeaker;
    }
    // The first speaker with this identifier decides. If its display name is absent or blank, the
    // search still stops and the default label is used, even when a later duplicate has a name.
    for (const SessionSpeaker& speaker : transcript.speakers) {
        if (speaker.speakerID == trimmed) {
            if (auto name = SessionText::normalizedOptional(speaker.displayName)) {
                return *name;
            }
            break;
        }
    }
    return SpeakerLabels::agentDefaultLabel(trimmed);
}

QString build(const SessionTranscript& transcript)
{
    if (transcript.segments.empty()) {
        return noSegmentsText;
    }
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(transcript.segments.size()));
    for (const TranscriptSegment& segment : transcript.segments) {
        lines.append(TranscriptFormatting::line(segment.offsetSeconds, label(segment, transcript),
                                                segment.text));
    }
    return lines.join(QLatin1Char('\n'));
}

QStringList participantLabels(const SessionTranscript& transcript)
{
    QStringList labels;
    QSet<QString> seen;
    for (const TranscriptSegment& segment : transcript.segments) {
        const QString name = label(segment, transcript);
        // The lower-case form serves only as the key: "Anna" followed by "ANNA" yields the single
        // entry "Anna".
        if (!seen.contains(name.toLower())) {
            seen.insert(name.toLower());
            labels.append(name);
        }
    }
    // Keeps the list from ever being empty.
    if (labels.isEmpty()) {
        labels.append(SpeakerLabels::unknownSpeaker);
    }
    return labels;
}

} // namespace rezuror::SpeakerLabeledTranscript
