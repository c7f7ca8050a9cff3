#pragma once

#include "cloud/CloudSpeechToTextError.h"
#include "cloud/ResponseDecodingError.h"
#include "cloud/URLLoadingError.h"

#include <QString>

#include <expected>
#include <optional>
#include <variant>

namespace rezuror {

// What a file transcription can fail with: the providers' error, the network layer's, or a
// success reply that could not be read.
using CloudTranscriptionFailure =
    std::variant<CloudSpeechToTextError, URLLoadingError, ResponseDecodingError>;

// Transcribes one 16 kHz mono 16-bit PCM WAV file with one provider and model. Blocking:
// callers run it off the GUI thread. The result is trimmed and never empty.
class CloudSpeechToTextTranscribing {
public:
    virtual ~CloudSpeechToTextTranscribing() = default;

    // `language`: the code to pass to the provider, absent to let it detect the language.
    // `translateToEnglish`: only a provider that can translate honours it; the others fail
    // with `translationUnavailable` before any request.
    virtual std::expected<QString, CloudTranscriptionFailure>
    transcribeWAV(const QString& wavPath, const QString& apiKey,
                  const std::optional<QString>& language, bool translateToEnglish) = 0;
};

} // namespace rezuror
