#pragma once

#include "cloud/CloudSpeechToTextError.h"
#include "cloud/ResponseDecodingError.h"
#include "cloud/URLLoadingError.h"
#include "transcription/TranscriptionFailureKind.h"
#include "translation/TranscriptTranslationError.h"

#include <QString>

#include <variant>
#include <vector>

namespace rezuror {

// Any other failure of the cloud route, such as the WAV conversion; only its description
// travels.
struct OtherCloudRouteError {
    QString description;
};

// Everything a cloud attempt can fail with.
using CloudRouteError = std::variant<CloudSpeechToTextError, URLLoadingError, ResponseDecodingError,
                                     TranscriptTranslationError, OtherCloudRouteError>;

// The failure kind of a cloud-route error. A provider's message counts as rate limiting only
// for HTTP status 429 or the words "rate limit": other words that merely contain "rate"
// ("sample rate", "generate") are provider errors.
TranscriptionFailureKind cloudFailureKind(const CloudRouteError& error);

// The list with `kind` appended, unless the list already ends with it.
std::vector<TranscriptionFailureKind>
appendedFailureKind(TranscriptionFailureKind kind, std::vector<TranscriptionFailureKind> kinds);

} // namespace rezuror
