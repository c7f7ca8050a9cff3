#pragma once

#include <pulse/simple.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace rezuror::test {

// A playback stream of this very process, as the program's own sound would be: a sine tone on
// the default output, written from a thread of its own until the object goes.
class OwnPlayback {
public:
    static constexpr const char* clientName = "rezuror-test-own-sound";
    explicit OwnPlayback(double frequency)
    {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 44100, 2};
        int error = 0;
        stream_ = pa_simple_new(nullptr, clientName, PA_STREAM_PLAYBACK, nullptr, "own sound",
                                &spec, nullptr, nullptr, &error);
        if (stream_ == nullptr)
            return;
        writer_ = std::thread([this, frequency, rate = spec.rate] {
            std::vector<float> block(2 * rate / 100); // 10 ms, interleaved
            long long frame = 0;
            while (!stop_) {
                for (std::size_t i = 0; i < block.size(); i += 2, ++frame)
                    block[i] = block[i + 1] =
                        static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * frequency *
                                                          static_cast<double>(frame) / rate));
                int writeError = 0;
                if (pa_simple_write(stream_, block.data(), block.size() * sizeof(float),
                                    &writeError) < 0)
                    return;
            }
        });
    }
    ~OwnPlayback()
    {
        stop_ = true;
        if (writer_.joinable())
            writer_.join();
        if (stream_ != nullptr)
            pa_simple_free(stream_);
    }
    bool started() const { return stream_ != nullptr; }

private:
    pa_simple* stream_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread writer_;
};

} // namespace rezuror::test
