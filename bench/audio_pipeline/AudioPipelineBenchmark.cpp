// Runs ten minutes of 48 kHz stereo float audio, in capture-sized buffers, through what the
// recorder's audio thread does with each buffer: the level meter, the input conditioner,
// the input-quality analyzer and the 16 kHz PCM16 resampler of the streaming feed. Prints
// the speed as a multiple of real time and the cost of one buffer at the start and at the
// end, which must stay the same however long the dictation runs.
//
//   bench_audio_pipeline [minutes]

#include "audio/MicrophoneInputConditioner.h"
#include "audio/MicrophoneInputQualityAnalyzer.h"
#include "audio/PCM16AudioResampler.h"
#include "audio/PCMLevelNormalization.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000;
constexpr std::uint32_t channels = 2;
constexpr std::uint32_t framesPerBuffer = 480; // 10 ms, a typical capture cycle
constexpr int windowBuffers = 6000;            // one minute of buffers at each end

// Thirty seconds of speech-like stereo: voiced bursts with pauses over a noise floor, the
// right channel weaker than the left. Looped over the run.
std::vector<std::vector<float>> makeSignal()
{
    const auto frames = static_cast<std::size_t>(30 * sampleRate);
    std::vector<std::vector<float>> signal(channels, std::vector<float>(frames));
    std::mt19937 random(42);
    std::normal_distribution<float> noise(0.0f, 0.003f);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const double t = static_cast<double>(frame) / sampleRate;
        const double syllable = std::max(0.0, std::sin(2 * std::numbers::pi * 3.5 * t));
        const double phrase = std::fmod(t, 4.0) < 3.0 ? 1.0 : 0.0;
        const double voice = 0.25 * syllable * phrase *
                             (std::sin(2 * std::numbers::pi * 180 * t) + 0.5 * std::sin(2 * std::numbers::pi * 720 * t) +
                              0.25 * std::sin(2 * std::numbers::pi * 2300 * t));
        signal[0][frame] = static_cast<float>(voice) + noise(random);
        signal[1][frame] = static_cast<float>(0.6 * voice) + noise(random);
    }
    return signal;
}

double mean(const std::vector<double>& values, std::size_t from, std::size_t count)
{
    double sum = 0;
    for (std::size_t index = from; index < from + count; ++index) {
        sum += values[index];
    }
    return sum / static_cast<double>(count);
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const double minutes = argc > 1 ? std::atof(argv[1]) : 10.0;
    const auto bufferCount = static_cast<std::size_t>(minutes * 60 * sampleRate / framesPerBuffer);
    if (bufferCount < 2 * windowBuffers) {
        std::fprintf(stderr, "bench_audio_pipeline: run at least two minutes\n");
        return 2;
    }
    const auto signal = makeSignal();
    const auto loopFrames = signal[0].size();
    const auto format = *rezuror::platform::AudioFormat::standard(sampleRate, channels);

    rezuror::MicrophoneInputConditioner conditioner;
    rezuror::MicrophoneInputQualityAnalyzer analyzer;
    rezuror::PCM16AudioResampler resampler(16000);

    std::vector<double> costs(bufferCount);
    double levelSum = 0;
    std::size_t assessments = 0;
    std::size_t pcmBytes = 0;
    std::size_t position = 0;
    Clock::duration total{};
    for (std::size_t index = 0; index < bufferCount; ++index) {
        // The capture allocates one buffer per cycle; so does this loop.
        auto buffer = rezuror::platform::AudioPCMBuffer::make(format, framesPerBuffer);
        buffer->setFrameLength(framesPerBuffer);
        for (std::uint32_t channel = 0; channel < channels; ++channel) {
            float* plane = buffer->floatChannelData(channel);
            for (std::uint32_t frame = 0; frame < framesPerBuffer; ++frame) {
                plane[frame] = signal[channel][(position + frame) % loopFrames];
            }
        }
        position = (position + framesPerBuffer) % loopFrames;

        const auto started = Clock::now();
        const double level =
            rezuror::PCMLevelNormalization::meterLevel(rezuror::PCMLevelNormalization::rmsDecibelLevel(*buffer));
        auto conditioned = conditioner.condition(*buffer);
        if (!conditioned) {
            conditioned = buffer;
        }
        if (analyzer.ingest(*conditioned)) {
            ++assessments;
        }
        if (const auto bytes = resampler.convertToPCM16Mono(*conditioned)) {
            pcmBytes += static_cast<std::size_t>(bytes->size());
        }
        const auto elapsed = Clock::now() - started;
        total += elapsed;
        costs[index] = std::chrono::duration<double, std::micro>(elapsed).count();
        levelSum += level;
    }

    const double audioSeconds = static_cast<double>(bufferCount) * framesPerBuffer / sampleRate;
    const double wallSeconds = std::chrono::duration<double>(total).count();
    const double startMean = mean(costs, 0, windowBuffers);
    const double endMean = mean(costs, bufferCount - windowBuffers, windowBuffers);
    const double startMedian =
        median(std::vector<double>(costs.begin(), costs.begin() + windowBuffers));
    const double endMedian =
        median(std::vector<double>(costs.end() - windowBuffers, costs.end()));

    std::printf("audio pipeline: %.0f s of %.0f Hz %u-channel float audio in %u-frame buffers (%zu buffers)\n",
                audioSeconds, sampleRate, channels, framesPerBuffer, bufferCount);
    std::printf("  level + conditioner + quality analyzer + PCM16 resampler to 16 kHz\n");
    std::printf("  processing time %.3f s: %.0fx real time on one core\n", wallSeconds, audioSeconds / wallSeconds);
    std::printf("  cost per buffer, first minute: mean %.2f us, median %.2f us\n", startMean, startMedian);
    std::printf("  cost per buffer, last minute:  mean %.2f us, median %.2f us\n", endMean, endMedian);
    std::printf("  end vs start: mean %+.1f %%, median %+.1f %%\n", 100.0 * (endMean / startMean - 1.0),
                100.0 * (endMedian / startMedian - 1.0));
    std::printf("  (%zu assessments, %zu PCM16 bytes, mean level %.3f)\n", assessments, pcmBytes,
                levelSum / static_cast<double>(bufferCount));
    return 0;
}
