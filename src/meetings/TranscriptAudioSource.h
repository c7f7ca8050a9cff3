#pragma once

#include <QString>

#include <optional>

namespace rezuror {

// The input a piece of session audio came from.
enum class TranscriptAudioSource {
    microphone, // the local user's microphone
    system,     // what the meeting application played: the other participants
};

QString toRawValue(TranscriptAudioSource source);
std::optional<TranscriptAudioSource> transcriptAudioSourceFromRawValue(const QString& rawValue);

} // namespace rezuror
