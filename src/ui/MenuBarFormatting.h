#pragma once

#include "models/ModelDownloadState.h"
#include "transcription/DictationInferenceBackend.h"
#include "transcription/DictationProcessingMode.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace rezuror::MenuBarFormatting {

// The resource guardrail limits the memory lines compare against.
inline constexpr std::uint64_t idleMemoryTargetBytes = 104'857'600;      // 100 MiB
inline constexpr std::uint64_t peakMemoryTargetBytes = 3'221'225'472ULL; // 3 GiB

// Seconds rounded half away from zero; "59s", "1m 0s", "62m 5s" (no hours). Negative
// values read "0s"; values that are not finite read "0s" too.
QString formatDuration(double seconds);

// "13%" for 0.125: the fraction in whole percent, halves away from zero, clamped to 0...100.
// None for a fraction that is not a number.
std::optional<QString> percentText(double fractionCompleted);

// Speed ("1.5 MB/s") and remaining time ("ETA 1m 15s") joined by " • "; none when neither
// is known.
std::optional<QString> downloadDetailLine(const ModelDownloadState::ActiveDownload& download);

// A memory figure in binary multiples: "100 MB" for 100 × 1024², "3 GB" for 3 × 1024³.
QString formattedMemoryByteCount(std::uint64_t bytes);
// "Idle memory: 12.5 MB / target 100 MB"; a missing figure reads "Unavailable".
QString idleMemoryLine(std::optional<std::uint64_t> idleBytes);
QString peakMemoryLine(std::optional<std::uint64_t> peakBytes);

QString processingModeName(DictationProcessingMode mode); // "Offline", "Cloud", "Notes"
QString inferenceBackendName(DictationInferenceBackend backend);

} // namespace rezuror::MenuBarFormatting
