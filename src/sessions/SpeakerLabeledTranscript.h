#pragma once

#include "meetings/SessionTranscript.h"

#include <QString>
#include <QStringList>

namespace rezuror::SpeakerLabeledTranscript {

// The label an agent sees for a segment: the trimmed display name of the transcript's
// speaker with exactly that (trimmed) identifier, else "You", "Speaker N" or the identifier
// as it stands ("unknown" included); "Unknown speaker" without an identifier. When two
// speakers share an identifier the first one names it.
QString label(const TranscriptSegment& segment, const SessionTranscript& transcript);

// One line "[time] label: text" per segment in stored order, joined by line feeds; "No
// transcript segments were captured." without segments.
QString build(const SessionTranscript& transcript);

// The distinct labels in order of first appearance (labels that differ only in case count
// once, first spelling kept); "Unknown speaker" alone without segments.
QStringList participantLabels(const SessionTranscript& transcript);

inline const QString noSegmentsText = QStringLiteral("No transcript segments were captured.");

} // namespace rezuror::SpeakerLabeledTranscript
