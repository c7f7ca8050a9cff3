#pragma once

#include "transcription/RawValueLookup.h"

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// How a dictation is turned into text; stored and displayed by its raw string.
enum class DictationProcessingMode {
    offline, // on the device with the local Whisper model; the default
    cloud,   // the user's cloud speech-to-text provider, with local fallback
    notes,   // as cloud, then rewritten into notes by a command-line agent
};

inline constexpr std::array<DictationProcessingMode, 3> allDictationProcessingModes = {
    DictationProcessingMode::offline, DictationProcessingMode::cloud,
    DictationProcessingMode::notes};

inline QString toRawValue(DictationProcessingMode mode)
{
    switch (mode) {
    case DictationProcessingMode::offline:
        return QStringLiteral("offline");
    case DictationProcessingMode::cloud:
        return QStringLiteral("cloud");
    case DictationProcessingMode::notes:
        return QStringLiteral("notes");
    }
    return QStringLiteral("offline");
}

inline std::optional<DictationProcessingMode>
dictationProcessingModeFromRawValue(const QString& raw)
{
    return enumFromRawValue(allDictationProcessingModes, raw);
}

} // namespace rezuror
