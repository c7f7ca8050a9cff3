/*
 * Ties each source of delivered text to a fixed string and back. Writing goes through a switch,
 * while reading hands the array of cases to a shared lookup, so a new case has to be added to the
 * enum, the array and the switch together.
 */
#pragma once

#include "transcription/RawValueLookup.h"

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// Where delivered text came from.
// The raw value of each case is its name.
enum class TranscriptionResultSource {
    realtime,
    serverFormatted,
    serverASRLocalFormat,
    cloudReplay,
    localWhisper,
    legacyPrecomputed,
};

// The size is spelled out: a seventh entry would not compile, while a missing one would silently
// leave a second `realtime` at the end.
inline constexpr std::array<TranscriptionResultSource, 6> allTranscriptionResultSources = {
    TranscriptionResultSource::realtime,
    TranscriptionResultSource::serverFormatted,
    TranscriptionResultSource::serverASRLocalFormat,
    TranscriptionResultSource::cloudReplay,
    TranscriptionResultSource::localWhisper,
    TranscriptionResultSource::legacyPrecomputed,
};

inline QString toRawValue(TranscriptionResultSource value)
{
    switch (value) {
    case TranscriptionResultSource::realtime:
        return QStringLiteral("realtime");
    case TranscriptionResultSource::serverFormatted:
        return QStringLiteral("serverFormatted");
    case TranscriptionResultSource::serverASRLocalFormat:
        return QStringLiteral("serverASRLocalFormat");
    case TranscriptionResultSource::cloudReplay:
        return QStringLiteral("cloudReplay");
    case TranscriptionResultSource::localWhisper:
        return QStringLiteral("localWhisper");
    case TranscriptionResultSource::legacyPrecomputed:
        return QStringLiteral("legacyPrecomputed");
    }
    // Reached only by a value outside the enum, such as a cast integer; the result is a null
    // string.
    return {};
}

inline std::optional<TranscriptionResultSource>
transcriptionResultSourceFromRawValue(const QString& raw)
{
    return enumFromRawValue(allTranscriptionResultSources, raw);
}

} // namespace rezuror
