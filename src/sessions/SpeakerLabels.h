#pragma once

#include <QString>

#include <optional>

namespace rezuror::SpeakerLabels {

inline const QString unknownSpeaker = QStringLiteral("Unknown speaker");

// "speaker_" (any case) followed by a whole decimal number of at least 1, with an optional
// sign and ASCII digits only, within 64 bits: that number. Otherwise nothing.
std::optional<qint64> participantNumber(const QString& trimmedID);

// The program's speaker label rule for a trimmed, non-empty identifier: "unknown" and
// "unknown_system" (any case) are "Unknown speaker", "you" (any case) is "You", "speaker_N"
// is "Speaker N"; any other identifier stands as it is.
QString defaultLabel(const QString& trimmedID);

// The labels given to command-line agents: the same rule, except that "unknown" and
// "unknown_system" stand as they are.
QString agentDefaultLabel(const QString& trimmedID);

} // namespace rezuror::SpeakerLabels
