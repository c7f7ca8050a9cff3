#pragma once

#include "platform/audio/AudioPCMBuffer.h"

#include <QByteArray>

#include <mutex>
#include <optional>
#include <vector>

namespace rezuror {

// Converts capture buffers, one at a time, into little-endian 16-bit mono PCM at a fixed
// rate for streaming consumers. One resampler state lives across buffers, so the output
// of consecutive buffers joins without seams; it is rebuilt only when the input format
// changes.
class PCM16AudioResampler final {
public:
    struct FormatSignature {
        platform::AudioCommonFormat commonFormat = platform::AudioCommonFormat::otherFormat;
        double sampleRate = 0;
        std::uint32_t channelCount = 0;
        bool isInterleaved = false;

        bool operator==(const FormatSignature&) const = default;
    };

    // The target is clamped to 8000...48000 Hz.
    explicit PCM16AudioResampler(double targetSampleRate);
    ~PCM16AudioResampler();
    PCM16AudioResampler(const PCM16AudioResampler&) = delete;
    PCM16AudioResampler& operator=(const PCM16AudioResampler&) = delete;

    double targetSampleRate() const { return targetSampleRate_; }

    // 2 bytes per output sample; nothing for an empty buffer, an unreadable format or a
    // failed conversion. Early buffers may give fewer samples than their duration: the
    // filter's delay is handed out with later ones.
    std::optional<QByteArray> convertToPCM16Mono(const platform::AudioPCMBuffer& buffer);

    // Output frames reserved for one input buffer: ceil(target / input rate x frames) + 1.
    static std::uint32_t outputCapacity(double targetRate, double inputRate, std::uint32_t frames);

private:
    struct Converter;

    bool isAlreadyPCM16MonoAtTargetRate(const platform::AudioPCMBuffer& buffer) const;
    static std::optional<QByteArray> pcm16Data(const platform::AudioPCMBuffer& buffer);
    bool mixToMono(const platform::AudioPCMBuffer& buffer);

    const double targetSampleRate_;
    std::mutex lock_;
    Converter* converter_ = nullptr;
    std::optional<FormatSignature> converterSourceSignature_;
    // Reused between calls; grows only to the largest buffer seen.
    std::vector<float> mono_;
    std::vector<std::int16_t> output_;
};

} // namespace rezuror
