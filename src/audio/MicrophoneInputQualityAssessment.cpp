#include "audio/MicrophoneInputQualityAssessment.h"

#include <charconv>
#include <cmath>

namespace rezuror {

QString toRawValue(MicrophoneInputQualityStatus status)
{
    switch (status) {
    case MicrophoneInputQualityStatus::good:
        return QStringLiteral("good");
    case MicrophoneInputQualityStatus::noisyBackground:
        return QStringLiteral("noisy_background");
    case MicrophoneInputQualityStatus::weakSpeech:
        return QStringLiteral("weak_speech");
    }
    return QString();
}

std::optional<MicrophoneInputQualityStatus>
microphoneInputQualityStatusFromRawValue(const QString& rawValue)
{
    for (const auto status :
         {MicrophoneInputQualityStatus::good, MicrophoneInputQualityStatus::noisyBackground,
          MicrophoneInputQualityStatus::weakSpeech}) {
        if (toRawValue(status) == rawValue) {
            return status;
        }
    }
    return std::nullopt;
}

QString MicrophoneInputQualityAssessment::summaryLine() const
{
    // A machine-readable line: the duration has one decimal and a full stop whatever the
    // user's locale (printf's "%.1f" would follow the locale the application set), rounded
    // as printf rounds; the levels are rounded halves away from zero (std::lround).
    char duration[32];
    const auto written = std::to_chars(duration, duration + sizeof duration,
                                       analyzedDurationSeconds, std::chars_format::fixed, 1);
    return QStringLiteral(
               "status=%1 duration=%2s speech=%3 dB noise=%4 dB contrast=%5 dB activity=%6%")
        .arg(toRawValue(status))
        .arg(QString::fromLatin1(duration, written.ec == std::errc() ? written.ptr - duration : 0))
        .arg(std::lround(speechLevelDecibels))
        .arg(std::lround(noiseFloorDecibels))
        .arg(std::lround(contrastDecibels))
        .arg(std::lround(speechActivityRatio * 100.0));
}

} // namespace rezuror
