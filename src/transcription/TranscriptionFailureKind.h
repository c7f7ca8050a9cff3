/*
 * Names the kinds of failure a job can meet and converts them to strings and back. toRawValue()
 * maps a kind to its name through a switch, while the way back hands the array of kinds to
 * enumFromRawValue(). A new kind therefore has to be added to the enum, the array and the switch
 * together.
 */
#pragma once

#include "transcription/RawValueLookup.h"

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// Classification of a failure or warning met by a job; the user-facing sentence travels
// separately, in the job result.
// The raw value of each case is its name.
enum class TranscriptionFailureKind {
    missingAudio,
    missingModel,
    // A failed provider transcription whose details match none of the authentication, rate-limit
    // or time-out words.
    cloudProvider,
    cloudAuthentication,
    cloudRateLimited,
    // Comes from a URL loading time-out as well as from a provider message that mentions one.
    cloudTimeout,
    // Takes in an empty transcript reported by a cloud provider too, which cloudFailureKind() does
    // not map to emptyTranscript.
    cloudGeneral,
    realtimePostProcessing,
    translation,
    localEngine,
    emptyTranscript,
    rewriteWarning,
};

// The size is written by hand. An extra entry without a larger size does not compile, but a larger
// size without an entry does, and fills the gap with the zero value, missingAudio.
inline constexpr std::array<TranscriptionFailureKind, 12> allTranscriptionFailureKinds = {
    TranscriptionFailureKind::missingAudio,     TranscriptionFailureKind::missingModel,
    TranscriptionFailureKind::cloudProvider,    TranscriptionFailureKind::cloudAuthentication,
    TranscriptionFailureKind::cloudRateLimited, TranscriptionFailureKind::cloudTimeout,
    TranscriptionFailureKind::cloudGeneral,     TranscriptionFailureKind::realtimePostProcessing,
    TranscriptionFailureKind::translation,      TranscriptionFailureKind::localEngine,
    TranscriptionFailureKind::emptyTranscript,  TranscriptionFailureKind::rewriteWarning,
};

inline QString toRawValue(TranscriptionFailureKind value)
{
    switch (value) {
    case TranscriptionFailureKind::missingAudio:
        return QStringLiteral("missingAudio");
    case TranscriptionFailureKind::missingModel:
        return QStringLiteral("missingModel");
    case TranscriptionFailureKind::cloudProvider:
        return QStringLiteral("cloudProvider");
    case TranscriptionFailureKind::cloudAuthentication:
        return QStringLiteral("cloudAuthentication");
    case TranscriptionFailureKind::cloudRateLimited:
        return QStringLiteral("cloudRateLimited");
    case TranscriptionFailureKind::cloudTimeout:
        return QStringLiteral("cloudTimeout");
    case TranscriptionFailureKind::cloudGeneral:
        return QStringLiteral("cloudGeneral");
    case TranscriptionFailureKind::realtimePostProcessing:
        return QStringLiteral("realtimePostProcessing");
    case TranscriptionFailureKind::translation:
        return QStringLiteral("translation");
    case TranscriptionFailureKind::localEngine:
        return QStringLiteral("localEngine");
    case TranscriptionFailureKind::emptyTranscript:
        return QStringLiteral("emptyTranscript");
    case TranscriptionFailureKind::rewriteWarning:
        return QStringLiteral("rewriteWarning");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; the
    // result is then a null string.
    return {};
}

inline std::optional<TranscriptionFailureKind>
transcriptionFailureKindFromRawValue(const QString& raw)
{
    return enumFromRawValue(allTranscriptionFailureKinds, raw);
}

} // namespace rezuror
