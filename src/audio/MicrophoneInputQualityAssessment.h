#pragma once

#include <QString>

#include <optional>

namespace rezuror {

enum class MicrophoneInputQualityStatus { good, noisyBackground, weakSpeech };

QString toRawValue(MicrophoneInputQualityStatus status);
std::optional<MicrophoneInputQualityStatus> microphoneInputQualityStatusFromRawValue(const QString& rawValue);

struct MicrophoneInputQualityAssessment {
    MicrophoneInputQualityStatus status = MicrophoneInputQualityStatus::good;
    double analyzedDurationSeconds = 0;
    double speechLevelDecibels = 0;   // 90th percentile of the buffer RMS levels
    double noiseFloorDecibels = 0;    // 20th percentile of the buffer RMS levels
    double contrastDecibels = 0;      // speech level minus noise floor
    double speechActivityRatio = 0;   // share of buffers at or above -38 dBFS

    bool operator==(const MicrophoneInputQualityAssessment&) const = default;

    // "status=good duration=4.2s speech=-21 dB noise=-48 dB contrast=27 dB activity=63%"
    QString summaryLine() const;
};

} // namespace rezuror
