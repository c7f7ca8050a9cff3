#pragma once

#include "transcription/RawValueLookup.h"

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// Where the Whisper encoder runs. On Linux the engine always runs on the CPU; the
// accelerator case stays for stored values and reports.
// The raw value of each case is its name.
enum class DictationInferenceBackend {
    coreMLANE,
    cpuFallback,
};

inline constexpr std::array<DictationInferenceBackend, 2> allDictationInferenceBackends = {
    DictationInferenceBackend::coreMLANE,
    DictationInferenceBackend::cpuFallback,
};

inline QString toRawValue(DictationInferenceBackend value)
{
    switch (value) {
    case DictationInferenceBackend::coreMLANE:
        return QStringLiteral("coreMLANE");
    case DictationInferenceBackend::cpuFallback:
        return QStringLiteral("cpuFallback");
    }
    return {};
}

inline std::optional<DictationInferenceBackend>
dictationInferenceBackendFromRawValue(const QString& raw)
{
    return enumFromRawValue(allDictationInferenceBackends, raw);
}

} // namespace rezuror
