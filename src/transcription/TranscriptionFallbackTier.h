#pragma once

#include "transcription/RawValueLookup.h"

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// How far down the fallback chain a job went.
// The raw value of each case is its name.
enum class TranscriptionFallbackTier {
    none,
    cloudReplay,
    localWhisper,
};

inline constexpr std::array<TranscriptionFallbackTier, 3> allTranscriptionFallbackTiers = {
    TranscriptionFallbackTier::none,
    TranscriptionFallbackTier::cloudReplay,
    TranscriptionFallbackTier::localWhisper,
};

inline QString toRawValue(TranscriptionFallbackTier value)
{
    switch (value) {
    case TranscriptionFallbackTier::none:
        return QStringLiteral("none");
    case TranscriptionFallbackTier::cloudReplay:
        return QStringLiteral("cloudReplay");
    case TranscriptionFallbackTier::localWhisper:
        return QStringLiteral("localWhisper");
    }
    return {};
}

inline std::optional<TranscriptionFallbackTier>
transcriptionFallbackTierFromRawValue(const QString& raw)
{
    return enumFromRawValue(allTranscriptionFallbackTiers, raw);
}

} // namespace rezuror
