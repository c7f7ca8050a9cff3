// Runs capture-sized buffers of 48 kHz stereo float audio through the live cloud pipeline's
// admission and conversion worker into a session that only takes the PCM, for each of the
// two session rates. Prints
//   - throughput: how many times faster than real time the worker turns capture audio into
//     session PCM when fed as fast as its 512-buffer bound allows (goal: 200x or more);
//   - added latency: for buffers fed one at a time every 10 ms, as a capture does, the time
//     from the capture's hand-over to the session receiving the bytes (goal: under 2 ms).
//
//   bench_live_cloud_pipeline [minutes of audio for the throughput run, default 5]
//                             [buffers for the latency run, default 1000]
// The exit status says whether it ran; whether the goals were met is printed.

#include "cloud/LiveCloudTranscriptionPipeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using rezuror::LiveCloudTranscriptionPipeline;
using rezuror::platform::AudioFormat;
using rezuror::platform::AudioPCMBuffer;
using rezuror::platform::AudioPCMBufferPtr;

constexpr double captureRate = 48000;
constexpr std::uint32_t channels = 2;
constexpr std::uint32_t framesPerBuffer = 480; // 10 ms
// The buffers made once and looped: ten seconds.
constexpr int loopedBuffers = 1000;

// A session that connects at once and notes when PCM arrives: what is measured is the
// pipeline's own work, not a network.
class ArrivalSession final : public rezuror::LiveSpeechToTextSession {
public:
    std::expected<void, rezuror::CloudTranscriptionFailure> start() override { return {}; }
    void appendAudio(const QByteArray& pcm16Data) override
    {
        {
            const std::lock_guard lock(mutex);
            bytes += pcm16Data.size();
            ++chunks;
            lastArrival = Clock::now();
        }
        arrived.notify_all();
    }
    std::expected<QString, rezuror::CloudTranscriptionFailure> finalize() override
    {
        return QStringLiteral("done");
    }
    void cancel() override {}

    // Waits until `count` chunks have arrived in total; the instant the last one did, or
    // none when they did not come within 100 ms.
    std::optional<Clock::time_point> waitForChunks(qint64 count)
    {
        std::unique_lock lock(mutex);
        if (!arrived.wait_for(lock, std::chrono::milliseconds(100),
                              [&] { return chunks >= count; }))
            return std::nullopt;
        return lastArrival;
    }

    std::mutex mutex;
    std::condition_variable arrived;
    qint64 bytes = 0;
    qint64 chunks = 0;
    Clock::time_point lastArrival;
};

// Ten seconds of speech-like stereo, looped.
std::vector<AudioPCMBufferPtr> makeBuffers()
{
    const auto format = *AudioFormat::standard(captureRate, channels);
    std::vector<AudioPCMBufferPtr> buffers;
    for (int index = 0; index < loopedBuffers; ++index) {
        auto buffer = AudioPCMBuffer::make(format, framesPerBuffer);
        buffer->setFrameLength(framesPerBuffer);
        for (std::uint32_t frame = 0; frame < framesPerBuffer; ++frame) {
            const double t = (index * framesPerBuffer + frame) / captureRate;
            const double voice = 0.3 * std::max(0.0, std::sin(2 * std::numbers::pi * 3.5 * t)) *
                                 std::sin(2 * std::numbers::pi * 180 * t);
            buffer->floatChannelData(0)[frame] = static_cast<float>(voice);
            buffer->floatChannelData(1)[frame] = static_cast<float>(0.6 * voice);
        }
        buffers.push_back(buffer);
    }
    return buffers;
}

struct Pipeline {
    explicit Pipeline(double sessionRate)
    {
        pipeline = std::make_unique<LiveCloudTranscriptionPipeline>(
            [this](rezuror::LiveTranscriptionUpdateHandler) {
                auto made = std::make_unique<ArrivalSession>();
                session = made.get();
                return made;
            },
            sessionRate, rezuror::LiveTranscriptionUpdateHandler());
        (void)pipeline->waitUntilReady();
    }
    ArrivalSession* session = nullptr;
    std::unique_ptr<LiveCloudTranscriptionPipeline> pipeline;
};

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

} // namespace

int main(int argc, char** argv)
{
    const double minutes = argc > 1 ? std::atof(argv[1]) : 5.0;
    const auto bufferCount = static_cast<qint64>(minutes * 60 * captureRate / framesPerBuffer);
    // The first 50 latency buffers fill the resampler: at least as many again are timed.
    const int timedBuffers =
        argc > 2 ? std::clamp(std::atoi(argv[2]), 100, loopedBuffers) : loopedBuffers;
    if (bufferCount < 1000) {
        std::fprintf(stderr, "bench_live_cloud_pipeline: run at least ten seconds\n");
        return 2;
    }
    const auto buffers = makeBuffers();
    bool met = true;
    for (const double sessionRate : {16000.0, 24000.0}) {
        // Throughput: keep the worker busy without crossing the admission bound.
        {
            Pipeline run(sessionRate);
            const auto started = Clock::now();
            for (qint64 index = 0; index < bufferCount; ++index) {
                while (run.pipeline->bufferCounts().pending >=
                       LiveCloudTranscriptionPipeline::maximumPendingBuffers - 16)
                    std::this_thread::yield();
                run.pipeline->ingestAudioBuffer(*buffers[static_cast<std::size_t>(index) % buffers.size()]);
            }
            // The resampler's filter delay holds back a little of the first buffer's output.
            while (run.pipeline->bufferCounts().pending > 0)
                std::this_thread::yield();
            const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
            const double audioSeconds = static_cast<double>(bufferCount) * framesPerBuffer / captureRate;
            const double multiple = audioSeconds / seconds;
            const auto dropped = run.pipeline->bufferCounts().dropped;
            std::printf("%.0f Hz throughput: %.1f s of audio in %.3f s = %.0fx real time "
                        "(%lld bytes, %d dropped)\n",
                        sessionRate, audioSeconds, seconds, multiple,
                        static_cast<long long>(run.session->bytes), dropped);
            std::fflush(stdout);
            met = met && multiple >= 200 && dropped == 0;
        }
        // Added latency: one buffer every 10 ms, each timed to its arrival at the session.
        {
            Pipeline run(sessionRate);
            std::vector<double> latencies;
            int withoutOutput = 0;
            for (int index = 0; index < timedBuffers; ++index) {
                const qint64 before = [&] {
                    const std::lock_guard lock(run.session->mutex);
                    return run.session->chunks;
                }();
                const auto handedOver = Clock::now();
                run.pipeline->ingestAudioBuffer(*buffers[static_cast<std::size_t>(index)]);
                // The first buffers fill the resampler's filter and give no bytes yet: only
                // the ones after the warm-up are timed.
                const auto arrival = run.session->waitForChunks(before + 1);
                if (index >= 50 && arrival)
                    latencies.push_back(
                        std::chrono::duration<double, std::milli>(*arrival - handedOver).count());
                else if (index >= 50)
                    ++withoutOutput;
                std::this_thread::sleep_until(handedOver + std::chrono::milliseconds(10));
            }
            if (latencies.empty()) {
                std::printf("%.0f Hz: no buffer gave output\n", sessionRate);
                return 1;
            }
            const double p50 = percentile(latencies, 0.5);
            const double p99 = percentile(latencies, 0.99);
            std::printf("%.0f Hz added latency per 10 ms buffer: median %.3f ms, 99th percentile "
                        "%.3f ms, worst %.3f ms (%d of %zu timed buffers without output)\n",
                        sessionRate, p50, p99, percentile(latencies, 1.0), withoutOutput,
                        latencies.size() + static_cast<std::size_t>(withoutOutput));
            std::fflush(stdout);
            met = met && p50 < 2.0;
        }
    }
    std::printf("goal (200x real time, median latency under 2 ms): %s\n", met ? "met" : "missed");
    return 0;
}
