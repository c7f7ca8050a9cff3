/*
 * Builds an update from one finished text and flattens an update back into plain text or speaker
 * runs. Both readers walk the finalized segments first and the interim one last, so text and runs
 * come out in the same order.
 */
#include "cloud/LiveTranscriptionUpdate.h"

#include <QStringList>

namespace rezuror {

LiveTranscriptionUpdate
LiveTranscriptionUpdate::finished(const QString& transcript,
                                  std::vector<LiveTranscriptionSpeakerSegment> speakerSegments)
{
    const QString trimmed = transcript.trimmed();
    // Speaker runs without text are dropped too, so a blank transcript equals a
    // default-constructed update.
    if (trimmed.isEmpty()) {
        return {};
    }
    return {
        {LiveTranscriptionSegment{QStringLiteral("final-0"), trimmed, std::move(speakerSegments)}},
        std::nullopt};
}

QString LiveTranscriptionUpdate::transcript() const
{
    QStringList pieces;
    const auto add = [&pieces](const QString& text) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty()) {
            pieces.append(trimmed);
        }
    };
    // Finalized " Hello " and "", then interim "wor", give "Hello wor".
    for (const LiveTranscriptionSegment& segment : finalizedSegments) {
        add(segment.text);
    }
    if (interimSegment) {
        add(interimSegment->text);
    }
    return pieces.join(QLatin1Char(' '));
}

std::vector<LiveTranscriptionSpeakerSegment> LiveTranscriptionUpdate::speakerSegments() const
{
    std::vector<LiveTranscriptionSpeakerSegment> runs;
    for (const LiveTranscriptionSegment& segment : finalizedSegments) {
        runs.insert(runs.end(), segment.speakerSegments.begin(), segment.speakerSegments.end());
    }
    if (interimSegment) {
        runs.insert(runs.end(), interimSegment->speakerSegments.begin(),
                    interimSegment->speakerSegments.end());
    }
    return runs;
}

} // namespace rezuror
