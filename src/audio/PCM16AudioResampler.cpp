/*
 * Turns capture buffers of differing layouts into 16-bit mono at the target rate.
 * convertToPCM16Mono holds lock_ for the whole call: input already in the right form is copied
 * out, while other input is averaged into mono_, run through a soxr stream and collected from
 * output_. That stream carries filter history from one call to the next, so buffers must be passed
 * in capture order and an instance should serve a single stream.
 */
#include "audio/PCM16AudioResampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace rezuror {

using platform::AudioCommonFormat;
using platform::AudioPCMBuffer;

// Defined here so that the header needs no soxr type. It has no destructor: whoever deletes it
// must first pass the handle to soxr_delete.
struct PCM16AudioResampler::Converter {
    soxr_t soxr = nullptr;
};

PCM16AudioResampler::PCM16AudioResampler(double targetSampleRate)
    : targetSampleRate_(std::max(std::min(targetSampleRate, 48000.0), 8000.0))
{
}

PCM16AudioResampler::~PCM16AudioResampler()
{
    if (converter_ != nullptr) {
        soxr_delete(converter_->soxr);
        delete converter_;
    }
}

std::uint32_t PCM16AudioResampler::outputCapacity(double targetRate, double inputRate, std::uint32_t frames)
{
    // For 512 frames from 48000 to 16000 Hz this is ceil(170.67) + 1 = 172. The lower bound of 1
    // on the input rate prevents a division by zero.
    const double expected = std::ceil(targetRate / std::max(inputRate, 1.0) * frames) + 1.0;
    return static_cast<std::uint32_t>(std::max(expected, 1.0));
}

bool PCM16AudioResampler::isAlreadyPCM16MonoAtTargetRate(const AudioPCMBuffer& buffer) const
{
    const auto& format = buffer.format();
    // Rates are doubles, so a difference of up to 0.1 Hz still counts as equal.
    return format.commonFormat() == AudioCommonFormat::pcmInt16 && format.channelCount() == 1 &&
           std::abs(format.sampleRate() - targetSampleRate_) <= 0.1;
}

std::optional<QByteArray> PCM16AudioResampler::pcm16Data(const AudioPCMBuffer& buffer)
{
    if (buffer.bufferCount() == 0) {
        return std::nullopt;
    }
    const auto& first = buffer.audioBuffer(0);
    if (first.data == nullptr || first.dataByteSize == 0) {
        return std::nullopt;
    }
    // This constructor copies the bytes, so the result does not depend on the lifetime of the
    // capture buffer.
    return QByteArray(reinterpret_cast<const char*>(first.data), static_cast<qsizetype>(first.dataByteSize));
}

// The converter's input is mono float: channels are averaged, integers scaled.
bool PCM16AudioResampler::mixToMono(const AudioPCMBuffer& buffer)
{
    const auto& format = buffer.format();
    const std::uint32_t frames = buffer.frameLength();
    const std::uint32_t channels = format.channelCount();
    // A step of 0 would read the first sample over and over, hence the minimum of 1.
    const std::uint32_t stride = std::max<std::uint32_t>(1, buffer.stride());
    if (mono_.size() < frames) {
        mono_.resize(frames);
    }
    // mono_ never shrinks and may hold samples of an earlier call. The channels below are added on
    // top, so the part in use must start at zero.
    std::fill(mono_.begin(), mono_.begin() + frames, 0.0f);
    for (std::uint32_t channel = 0; channel < channels; ++channel) {
        if (const float* samples = buffer.floatChannelData(channel)) {
            for (std::uint32_t frame = 0; frame < frames; ++frame) {
                mono_[frame] += samples[static_cast<std::size_t>(frame) * stride];
            }
        } else if (const std::int16_t* samples = buffer.int16ChannelData(channel)) {
            for (std::uint32_t frame = 0; frame < frames; ++frame) {
                // Dividing by 32768 maps -32768 to exactly -1.0 and -16384 to -0.5.
                mono_[frame] += samples[static_cast<std::size_t>(frame) * stride] / 32768.0f;
            }
        } else if (const std::int32_t* samples = buffer.int32ChannelData(channel)) {
            for (std::uint32_t frame = 0; frame < frames; ++frame) {
                // The division is done in double, and only its result is narrowed to float.
                mono_[frame] += static_cast<float>(samples[static_cast<std::size_t>(frame) * stride] / 2147483648.0);
            }
        } else {
            return false;
        }
    }
    if (channels > 1) {
        // Two channels at full scale add up to 2.0; the factor 0.5 brings the mix back to 1.0.
        const float scale = 1.0f / static_cast<float>(channels);
        for (std::uint32_t frame = 0; frame < frames; ++frame) {
            mono_[frame] *= scale;
        }
    }
    return true;
}

std::optional<QByteArray> PCM16AudioResampler::convertToPCM16Mono(const AudioPCMBuffer& buffer)
{
    std::lock_guard guard(lock_);
    const std::uint32_t frames = buffer.frameLength();
    if (frames == 0) {
        return std::nullopt;
    }
    // This path leaves the converter and its history untouched.
    if (isAlreadyPCM16MonoAtTargetRate(buffer)) {
        return pcm16Data(buffer);
    }
    const auto& format = buffer.format();
    const FormatSignature signature{format.commonFormat(), format.sampleRate(), format.channelCount(),
                                    format.isInterleaved()};
    // A missing converter also leads here, so a failed creation is tried again on the next call
    // even when the format is the same.
    if (converter_ == nullptr || !converterSourceSignature_ || *converterSourceSignature_ != signature) {
        converterSourceSignature_ = signature;
        if (converter_ != nullptr) {
            soxr_delete(converter_->soxr);
            delete converter_;
            // Cleared at once because the returns below can leave without a replacement; the
            // destructor would otherwise free the old converter a second time.
            converter_ = nullptr;
        }
        const bool readable = signature.commonFormat == AudioCommonFormat::pcmFloat32 ||
                              signature.commonFormat == AudioCommonFormat::pcmInt16 ||
                              signature.commonFormat == AudioCommonFormat::pcmInt32;
        if (!readable || signature.channelCount == 0) {
            return std::nullopt;
        }
        soxr_error_t error = nullptr;
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
        // No dither: the same input gives the same bytes however it is cut into buffers.
        io.flags |= SOXR_NO_DITHER;
        // 16-bit precision is all a 16-bit output can carry; it also keeps the delay short
        // (about 20 ms at 16 kHz).
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_LQ, 0);
        // One channel is enough whatever the source has, because mixToMono runs before the samples
        // reach soxr.
        soxr_t made = soxr_create(std::max(signature.sampleRate, 1.0), targetSampleRate_, 1, &error, &io, &quality,
                                  nullptr);
        if (error != nullptr || made == nullptr) {
            return std::nullopt;
        }
        converter_ = new Converter{made};
    }
    if (!mixToMono(buffer)) {
        return std::nullopt;
    }
    const std::uint32_t capacity = outputCapacity(targetSampleRate_, format.sampleRate(), frames);
    if (output_.size() < capacity) {
        output_.resize(capacity);
    }
    // The stream is never ended: the converter keeps its history for the next buffer. The
    // loop matters only when the converter hands out more than one buffer's worth at once.
    QByteArray bytes;
    size_t offset = 0;
    do {
        size_t consumed = 0;
        size_t produced = 0;
        // Each pass continues after the input already consumed but writes output_ from its start,
        // so the samples must be appended to bytes before the next pass. With one channel,
        // capacity counts samples as well as frames.
        const soxr_error_t error = soxr_process(converter_->soxr, mono_.data() + offset, frames - offset, &consumed,
                                                output_.data(), capacity, &produced);
        if (error != nullptr) {
            return std::nullopt;
        }
        bytes.append(reinterpret_cast<const char*>(output_.data()),
                     static_cast<qsizetype>(produced * sizeof(std::int16_t)));
        offset += consumed;
        // Without progress on either side the offset would stay put and the loop would not end.
        if (consumed == 0 && produced == 0) {
            break;
        }
    } while (offset < frames);
    // May be empty while the filter still holds back its first samples; that is a success, unlike
    // a missing value.
    return bytes;
}

} // namespace rezuror
