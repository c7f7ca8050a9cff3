/*
 * Turns raw figures such as seconds, fractions, byte counts and enumerators into the short English
 * texts of the tray menu. The public functions share small helpers that round doubles, strip
 * trailing zeros and word a missing figure, so values that are not finite or not known are settled
 * before any text is built.
 */
#include "ui/MenuBarFormatting.h"

#include "storage/ByteCountFormatting.h"
#include "transcription/DictationProcessingModeDisplayName.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rezuror::MenuBarFormatting {

namespace {

// Rounds half away from zero into a signed 64-bit value; none when out of range.
std::optional<qint64> roundedWhole(double value)
{
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double rounded = std::round(value);
    // The bound lies just below 2^63, about 9.22e18; converting a double beyond the range of
    // qint64 is undefined.
    if (rounded >= 9.2e18 || rounded <= -9.2e18) {
        return std::nullopt;
    }
    return static_cast<qint64>(rounded);
}

QString trimmedNumber(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    // Zeros are stripped only behind a decimal point: "100.0" becomes "100", while a plain "100"
    // must not shrink to "1".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    return text;
}

QString memoryFigure(std::optional<std::uint64_t> bytes)
{
    // A known figure of zero still reads "Zero KB"; only a missing one is unavailable.
    return bytes ? formattedMemoryByteCount(*bytes) : QStringLiteral("Unavailable");
}

} // namespace

QString formatDuration(double seconds)
{
    // Rounding comes before the split into minutes, so 59.5 becomes 60 and reads "1m 0s", never
    // "60s".
    const qint64 total = std::max<qint64>(roundedWhole(seconds).value_or(0), 0);
    if (total < 60) {
        return QStringLiteral("%1s").arg(total);
    }
    return QStringLiteral("%1m %2s").arg(total / 60).arg(total % 60);
}

std::optional<QString> percentText(double fractionCompleted)
{
    // Tested before the clamp, which would let a NaN through to the integer conversion. Infinities
    // need no test: they clamp to 0% or 100%.
    if (std::isnan(fractionCompleted)) {
        return std::nullopt;
    }
    const double clamped = std::clamp(fractionCompleted, 0.0, 1.0);
    return QStringLiteral("%1%").arg(static_cast<int>(std::round(clamped * 100.0)));
}

std::optional<QString> downloadDetailLine(const ModelDownloadState::ActiveDownload& download)
{
    QStringList parts;
    if (download.bytesPerSecond && *download.bytesPerSecond > 0) {
        // A speed that is infinite or too large to round drops out, and the remaining time can
        // still stand alone.
        if (const auto speed = roundedWhole(*download.bytesPerSecond)) {
            parts << formattedFileByteCount(*speed) + QStringLiteral("/s");
        }
    }
    // An infinite time is left out here because formatDuration() would word it as "0s".
    if (const auto eta = download.estimatedTimeRemainingSeconds;
        eta && std::isfinite(*eta) && *eta > 0) {
        parts << QStringLiteral("ETA ") + formatDuration(*eta);
    }
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return parts.join(QStringLiteral(" \u2022 "));
}

QString formattedMemoryByteCount(std::uint64_t bytes)
{
    constexpr double kib = 1024.0;
    if (bytes == 0) {
        return QStringLiteral("Zero KB");
    }
    if (bytes == 1) {
        return QStringLiteral("1 byte");
    }
    if (bytes < 1024) {
        return QStringLiteral("%1 bytes").arg(bytes);
    }
    const double value = static_cast<double>(bytes);
    if (value < kib * kib) {
        // Rounded before printing so that halves go up: 2,560 bytes are 2.5 and read "3 KB".
        return trimmedNumber(std::round(value / kib), 0) + QStringLiteral(" KB");
    }
    if (value < kib * kib * kib) {
        return trimmedNumber(value / (kib * kib), 1) + QStringLiteral(" MB");
    }
    if (value < kib * kib * kib * kib) {
        // Up to two decimals survive: one and a half times 1024³ prints as "1.50" and is trimmed
        // to "1.5 GB".
        return trimmedNumber(value / (kib * kib * kib), 2) + QStringLiteral(" GB");
    }
    return trimmedNumber(value / (kib * kib * kib * kib), 2) + QStringLiteral(" TB");
}

QString idleMemoryLine(std::optional<std::uint64_t> idleBytes)
{
    return QStringLiteral("Idle memory: ") + memoryFigure(idleBytes) +
           QStringLiteral(" / target ") + formattedMemoryByteCount(idleMemoryTargetBytes);
}

QString peakMemoryLine(std::optional<std::uint64_t> peakBytes)
{
    return QStringLiteral("Peak transcription memory: ") + memoryFigure(peakBytes) +
           QStringLiteral(" / target ") + formattedMemoryByteCount(peakMemoryTargetBytes);
}

QString processingModeName(DictationProcessingMode mode)
{
    return displayName(mode);
}

QString inferenceBackendName(DictationInferenceBackend backend)
{
    // The engine runs on the processor on this system, whichever backend the stored state
    // names: there is no neural engine to fall back from.
    switch (backend) {
    case DictationInferenceBackend::coreMLANE:
    case DictationInferenceBackend::cpuFallback:
        return QStringLiteral("CPU");
    }
    return {};
}

} // namespace rezuror::MenuBarFormatting
