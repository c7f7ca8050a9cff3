/*
 * Averages incoming frames to mono and converts them to 16 kHz in one growing sample vector. Input
 * already at 16 kHz has no resampler and is copied straight in; other rates go through soxr, whose
 * filter state carries over from block to block. Any failure, or passing the size bound, leads to
 * giveUp, after which append and finish refuse. Call append for each block in order, then finish
 * once.
 */
#include "audio/WhisperInputResampler.h"

#include <soxr.h>

#include <cmath>

namespace rezuror {

WhisperInputResampler::WhisperInputResampler(int inputSampleRate, int channelCount,
                                             std::size_t maximumSamples)
    : inputSampleRate_(inputSampleRate), channelCount_(channelCount),
      maximumSamples_(maximumSamples)
{
    if (inputSampleRate_ <= 0 || channelCount_ <= 0) {
        givenUp_ = true;
        return;
    }
    if (inputSampleRate_ == whisperSampleRate) {
        return;
    }
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    // One channel, because append averages the channels before the filter sees them.
    resampler_ =
        soxr_create(inputSampleRate_, whisperSampleRate, 1, &error, &io, &quality, nullptr);
    if (error || resampler_ == nullptr) {
        giveUp();
    }
}

WhisperInputResampler::~WhisperInputResampler()
{
    if (resampler_ != nullptr) {
        soxr_delete(resampler_);
    }
}

// Final state for failures and for a normal finish alike. Clearing the pointer keeps the
// destructor from deleting the resampler a second time.
void WhisperInputResampler::giveUp()
{
    givenUp_ = true;
    samples_ = {};
    mono_ = {};
    if (resampler_ != nullptr) {
        soxr_delete(resampler_);
        resampler_ = nullptr;
    }
}

bool WhisperInputResampler::append(const float* interleavedFrames, std::size_t frameCount)
{
    if (givenUp_) {
        return false;
    }
    if (frameCount == 0) {
        // An empty block is no error and must not reach the filter.
        return true;
    }
    const auto channels = static_cast<std::size_t>(channelCount_);
    const float* mono = interleavedFrames;
    if (channels > 1) {
        mono_.resize(frameCount);
        // For stereo, frame 3 is read from indexes 6 and 7, and half their sum is stored.
        for (std::size_t frame = 0; frame < frameCount; ++frame) {
            float sum = 0.0f;
            for (std::size_t channel = 0; channel < channels; ++channel) {
                sum += interleavedFrames[frame * channels + channel];
            }
            mono_[frame] = sum / static_cast<float>(channels);
        }
        mono = mono_.data();
    }
    return convert(mono, frameCount);
}

// A null mono pointer means draining: soxr takes null input as the end of the stream, so no block
// may follow it.
bool WhisperInputResampler::convert(const float* mono, std::size_t frameCount)
{
    if (resampler_ == nullptr) {
        // Checked before copying, so the bound itself may be reached but not passed.
        if (samples_.size() + frameCount > maximumSamples_) {
            giveUp();
            return false;
        }
        samples_.insert(samples_.end(), mono, mono + frameCount);
        return true;
    }
    const double ratio = static_cast<double>(whisperSampleRate) / inputSampleRate_;
    // Room for this block's share and the filter's delay handed out with it; the loop below
    // goes round again should the filter have more.
    const auto room =
        static_cast<std::size_t>(std::ceil(ratio * static_cast<double>(frameCount))) + 1024;
    // With 1000 frames at 48000 Hz the share is 333.3, rounded up to 334, so room is 1358 samples
    // per pass.
    std::size_t consumed = 0;
    for (;;) {
        const std::size_t start = samples_.size();
        samples_.resize(start + room);
        std::size_t used = 0;
        std::size_t produced = 0;
        const soxr_error_t error =
            mono == nullptr
                ? soxr_process(resampler_, nullptr, 0, nullptr, samples_.data() + start, room,
                               &produced)
                : soxr_process(resampler_, mono + consumed, frameCount - consumed, &used,
                               samples_.data() + start, room, &produced);
        // Cuts off the unused tail, so the vector holds only real samples before the next pass or
        // a return.
        samples_.resize(start + produced);
        if (error) {
            giveUp();
            return false;
        }
        if (samples_.size() > maximumSamples_) {
            giveUp();
            return false;
        }
        consumed += used;
        // Draining ends when the filter gives nothing more; a block when it is all taken and
        // the output had room to spare.
        if (mono == nullptr ? produced == 0 : (consumed >= frameCount && produced < room)) {
            return true;
        }
    }
}

std::shared_ptr<const std::vector<float>> WhisperInputResampler::finish()
{
    if (givenUp_) {
        return nullptr;
    }
    // At 16 kHz there is no filter and so no delay to drain.
    if (resampler_ != nullptr && !convert(nullptr, 0)) {
        return nullptr;
    }
    auto samples = std::make_shared<const std::vector<float>>(std::move(samples_));
    giveUp(); // nothing more goes in
    return samples;
}

} // namespace rezuror
