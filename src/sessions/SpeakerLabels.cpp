/*
 * Derives display names from raw speaker identifiers. `defaultLabel` handles the unknown
 * identifiers itself and leaves the rest to `agentDefaultLabel`, so a change there affects both
 * rules.
 */
#include "sessions/SpeakerLabels.h"

namespace rezuror::SpeakerLabels {

std::optional<qint64> participantNumber(const QString& trimmedID)
{
    static const QString prefix = QStringLiteral("speaker_");
    if (!trimmedID.startsWith(prefix, Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    const QString rest = trimmedID.mid(prefix.size());
    qsizetype digitsStart = 0;
    // A sign is skipped only for the digit check; the number is parsed with it, so "speaker_-2"
    // gets past the loop and is refused as below 1.
    if (!rest.isEmpty() && (rest.front() == QLatin1Char('+') || rest.front() == QLatin1Char('-'))) {
        digitsStart = 1;
    }
    if (rest.size() == digitsStart) {
        return std::nullopt;
    }
    for (qsizetype i = digitsStart; i < rest.size(); ++i) {
        const QChar c = rest.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    // Leading zeros vanish: "speaker_007" gives 7 and the label "Speaker 7". A number too large
    // for 64 bits clears `ok`.
    const qint64 number = rest.toLongLong(&ok, 10);
    if (!ok || number < 1) {
        return std::nullopt;
    }
    return number;
}

QString agentDefaultLabel(const QString& trimmedID)
{
    if (trimmedID.compare(QLatin1String("you"), Qt::CaseInsensitive) == 0) {
        return QStringLiteral("You");
    }
    if (const auto number = participantNumber(trimmedID)) {
        return QStringLiteral("Speaker ") + QString::number(*number);
    }
    return trimmedID;
}

QString defaultLabel(const QString& trimmedID)
{
    const QString lower = trimmedID.toLower();
    if (lower == QLatin1String("unknown") || lower == QLatin1String("unknown_system")) {
        return unknownSpeaker;
    }
    return agentDefaultLabel(trimmedID);
}

} // namespace rezuror::SpeakerLabels
