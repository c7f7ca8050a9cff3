#pragma once

#include "transcription/RawValueLookup.h"

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// How a recording is transcribed: the whole recording after capture ends.
// The raw value of each case is its name.
enum class DictationTranscriptionStrategy {
    batch,
};

inline constexpr std::array<DictationTranscriptionStrategy, 1> allDictationTranscriptionStrategys =
    {
        DictationTranscriptionStrategy::batch,
};

inline QString toRawValue(DictationTranscriptionStrategy value)
{
    switch (value) {
    case DictationTranscriptionStrategy::batch:
        return QStringLiteral("batch");
    }
    return {};
}

inline std::optional<DictationTranscriptionStrategy>
dictationTranscriptionStrategyFromRawValue(const QString& raw)
{
    return enumFromRawValue(allDictationTranscriptionStrategys, raw);
}

} // namespace rezuror
