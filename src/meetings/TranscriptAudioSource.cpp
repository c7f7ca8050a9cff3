/*
 * Maps each audio source to a fixed text and back, matching case exactly, so the text written for
 * a source reads back as the same source.
 */
#include "meetings/TranscriptAudioSource.h"

namespace rezuror {

QString toRawValue(TranscriptAudioSource source)
{
    switch (source) {
    case TranscriptAudioSource::microphone:
        return QStringLiteral("microphone");
    case TranscriptAudioSource::system:
        return QStringLiteral("system");
    }
    // Reached only by a value outside the two enumerators, such as one made by a cast.
    return {};
}

std::optional<TranscriptAudioSource> transcriptAudioSourceFromRawValue(const QString& rawValue)
{
    if (rawValue == QLatin1String("microphone")) {
        return TranscriptAudioSource::microphone;
    }
    if (rawValue == QLatin1String("system")) {
        return TranscriptAudioSource::system;
    }
    return std::nullopt;
}

} // namespace rezuror
