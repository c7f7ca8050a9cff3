#pragma once

#include "platform/audio/AudioPCMBuffer.h"

#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace rezuror {

// Turns raw capture buffers of one continuous stream into clean mono: mixes only the
// channels that carry signal, removes rumble with a first-order high-pass filter, raises
// quiet speech towards a target peak with a smoothed gain that never attenuates, and
// clamps to +-0.98. Filter and gain state carry from buffer to buffer.
class MicrophoneInputConditioner final {
public:
    struct Configuration {
        double highPassCutoffHz = 80.0;
        float activeChannelInclusionRatio = 0.35f;
        float minimumRMSForGain = 0.008f;
        float targetPeakLevel = 0.55f;
        float maximumGain = 2.2f;
        float gainSmoothingFactor = 0.85f;

        bool operator==(const Configuration&) const = default;
    };

    MicrophoneInputConditioner();
    explicit MicrophoneInputConditioner(Configuration configuration);

    // A new mono buffer; a copy of the input for formats it does not process (integer
    // samples, interleaved float); nothing for an empty buffer or when no buffer can be
    // made. The input is never modified.
    platform::AudioPCMBufferPtr condition(const platform::AudioPCMBuffer& buffer);
    void reset();

    const Configuration& configuration() const { return configuration_; }

    // Channels to mix, ascending: those whose RMS reaches `inclusionRatio` of the loudest;
    // all when every channel is silent.
    static std::vector<std::uint32_t> activeChannelIndexes(std::span<const float* const> sourceChannels,
                                                           std::uint32_t channelCount, std::uint32_t frameCount,
                                                           std::uint32_t stride, float inclusionRatio);

private:
    const Configuration configuration_;
    std::mutex lock_;
    float previousHighPassInput_ = 0;
    float previousHighPassOutput_ = 0;
    float smoothedGain_ = 1.0f;
    std::optional<double> previousSampleRate_;
};

} // namespace rezuror
