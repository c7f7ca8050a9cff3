#include "audio/MicrophoneInputQualityAssessment.h"

#include <cmath>
#include <cstdio>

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

std::optional<MicrophoneInputQualityStatus> microphoneInputQualityStatusFromRawValue(const QString& rawValue)
{
    for (const auto status : {MicrophoneInputQualityStatus::good, MicrophoneInputQualityStatus::noisyBackground,
                              MicrophoneInputQualityStatus::weakSpeech}) {
        if (toRawValue(status) == rawValue) {
            return status;
        }
    }
    return std::nullopt;
}

QString MicrophoneInputQualityAssessment::summaryLine() const
{
    // The duration is formatted by the C library, like every "%.1f" the program prints;
    // the levels are rounded halves away from zero (std::lround).
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.1f", analyzedDurationSeconds);
    return QStringLiteral("status=%1 duration=%2s speech=%3 dB noise=%4 dB contrast=%5 dB activity=%6%")
        .arg(toRawValue(status))
        .arg(QString::fromLatin1(duration))
        .arg(std::lround(speechLevelDecibels))
        .arg(std::lround(noiseFloorDecibels))
        .arg(std::lround(contrastDecibels))
        .arg(std::lround(speechActivityRatio * 100.0));
}

} // namespace rezuror
