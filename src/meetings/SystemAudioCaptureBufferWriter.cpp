/*
 * Lays captured PCM buffers out as interleaved frames and hands them to a RecordingBufferWriter.
 * The constructor clears the path, the first non-empty buffer settles the file's format, and later
 * buffers are laid out for that format before they are written. One mutex covers the file, its
 * format, the scratch bytes and the frame count, so the count can be read from another thread
 * while buffers are being appended.
 */
#include "meetings/SystemAudioCaptureBufferWriter.h"

#include "audio/RecordingBufferWriter.h"
#include "platform/foundation/PrivateFiles.h"

#include <cmath>

namespace rezuror {

using platform::AudioCommonFormat;
using platform::AudioFormat;
using platform::AudioPCMBuffer;

SystemAudioCaptureBufferWriter::SystemAudioCaptureBufferWriter(QString outputPath)
    : outputPath_(std::move(outputPath))
{
    (void)platform::removeFileEntry(outputPath_);
}

SystemAudioCaptureBufferWriter::~SystemAudioCaptureBufferWriter() = default;

std::int16_t SystemAudioCaptureBufferWriter::int16Sample(float value)
{
    // Negated so that NaN, which fails every comparison, also lands here; casting NaN to an
    // integer would be undefined.
    if (!(value < 1.0f)) {
        return 32767;
    }
    if (value < -1.0f) {
        return -32767;
    }
    // For example 0.5 becomes 16383.5 and is stored as 16383, and -0.5 as -16383.
    return static_cast<std::int16_t>(std::trunc(value * 32767.0f));
}

std::int64_t SystemAudioCaptureBufferWriter::capturedFrameCount() const
{
    std::lock_guard guard(lock_);
    return capturedFrameCount_;
}

void SystemAudioCaptureBufferWriter::append(const AudioPCMBuffer& buffer)
{
    if (buffer.frameLength() == 0) {
        return;
    }
    std::lock_guard guard(lock_);
    const AudioFormat& source = buffer.format();
    const bool fromFloat = source.commonFormat() == AudioCommonFormat::pcmFloat32;
    if (!audioFile_) {
        const auto destination =
            fromFloat ? AudioFormat::make(AudioCommonFormat::pcmInt16, source.sampleRate(),
                                          source.channelCount(), false)
                      : std::optional(source);
        // If no 16-bit format can be made, the file takes the source's own format, and the test on
        // destinationFormat_ below then skips the conversion.
        auto file = RecordingBufferWriter::create(outputPath_, destination.value_or(source));
        if (!file) {
            return; // the next buffer tries again
        }
        audioFile_ = std::move(*file);
        destinationFormat_ = audioFile_->format();
    }
    // Clearing keeps the vector's capacity, so later buffers can reuse the memory.
    frames_.clear();
    if (fromFloat && destinationFormat_->commonFormat() == AudioCommonFormat::pcmInt16) {
        auto converted = AudioPCMBuffer::make(*destinationFormat_, buffer.frameLength());
        if (!converted) {
            return;
        }
        converted->setFrameLength(buffer.frameLength());
        for (std::uint32_t channel = 0; channel < source.channelCount(); ++channel) {
            const float* from = buffer.floatChannelData(channel);
            std::int16_t* to = converted->int16ChannelData(channel);
            if (from == nullptr || to == nullptr) {
                return;
            }
            const std::size_t fromStride = buffer.stride();
            const std::size_t toStride = converted->stride();
            for (std::size_t frame = 0; frame < buffer.frameLength(); ++frame) {
                to[frame * toStride] = int16Sample(from[frame * fromStride]);
            }
        }
        if (!RecordingBufferWriter::appendInterleavedFrames(*converted, *destinationFormat_,
                                                            frames_)) {
            return;
        }
    } else if (!RecordingBufferWriter::appendInterleavedFrames(buffer, *destinationFormat_,
                                                               frames_)) {
        return;
    }
    // Adding the difference in the file's own count leaves out frames the write did not take:
    // going from 4800 to 5280 adds 480.
    const std::int64_t before = audioFile_->capturedFrameCount();
    audioFile_->write(frames_.data(), buffer.frameLength());
    capturedFrameCount_ += audioFile_->capturedFrameCount() - before;
}

} // namespace rezuror
