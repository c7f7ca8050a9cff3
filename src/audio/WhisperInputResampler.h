#pragma once

#include <cstddef>
#include <memory>
#include <vector>

struct soxr;

namespace rezuror {

// Turns interleaved 32-bit float frames, block by block, into what whisper.cpp takes: 16 kHz
// mono float samples (channels averaged), with the same filter and quality the recording's
// reader uses, so that a recording converted while it is made gives the very samples its
// file would give once read back. One filter state runs across blocks; `finish` drains its
// delay.
class WhisperInputResampler final {
public:
    static constexpr int whisperSampleRate = 16000;

    // `maximumSamples` bounds the output (and so the memory): past it the samples are given
    // up and `finish` has none.
    WhisperInputResampler(int inputSampleRate, int channelCount, std::size_t maximumSamples);
    ~WhisperInputResampler();
    WhisperInputResampler(const WhisperInputResampler&) = delete;
    WhisperInputResampler& operator=(const WhisperInputResampler&) = delete;

    // False once the samples have been given up (the bound passed, the filter failed, or the
    // format is not one this converts).
    bool append(const float* interleavedFrames, std::size_t frameCount);
    // The samples of every frame appended; none when they were given up. Nothing may be
    // appended afterwards.
    std::shared_ptr<const std::vector<float>> finish();

private:
    void giveUp();
    bool convert(const float* mono, std::size_t frameCount);

    const int inputSampleRate_;
    const int channelCount_;
    const std::size_t maximumSamples_;
    soxr* resampler_ = nullptr;
    bool givenUp_ = false;
    std::vector<float> samples_;
    std::vector<float> mono_; // reused between blocks
};

} // namespace rezuror
