#pragma once

#include "transcription/RawValueLookup.h"

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// How the dictation hotkey starts and stops a recording.
enum class DictationRecordingMode {
    pushToHold, // records while the hotkey is held; the default
    toggle,     // one press starts, the next press stops; release does nothing
    session,    // while an automatic recording session runs; like toggle, never stored
};

inline constexpr std::array<DictationRecordingMode, 3> allDictationRecordingModes = {
    DictationRecordingMode::pushToHold, DictationRecordingMode::toggle,
    DictationRecordingMode::session};

// Note the underscores of "push_to_hold": the stored form is not the case name.
inline QString toRawValue(DictationRecordingMode mode)
{
    switch (mode) {
    case DictationRecordingMode::pushToHold:
        return QStringLiteral("push_to_hold");
    case DictationRecordingMode::toggle:
        return QStringLiteral("toggle");
    case DictationRecordingMode::session:
        return QStringLiteral("session");
    }
    return QStringLiteral("push_to_hold");
}

// Exact match; "session" gives `session` here (unlike the store) and any other text nothing.
inline std::optional<DictationRecordingMode> dictationRecordingModeFromRawValue(const QString& raw)
{
    return enumFromRawValue(allDictationRecordingModes, raw);
}

} // namespace rezuror
