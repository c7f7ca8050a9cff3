/*
 * Keeps the latest stretch of audio as deep copies, so the caller's buffer is not needed after
 * append() returns. append() copies through copyPCMBuffer(), queues the copy at the back and drops
 * old buffers from the front; snapshot() copies the queue once more for the caller. frameCount_ is
 * the sum of the frame lengths in buffers_, so the two must change together.
 */
#include "meetings/SessionChunkOverlapStore.h"

#include <algorithm>
#include <cmath>

namespace rezuror {

namespace {

using platform::AudioPCMBuffer;

// The views come in as member pointers, const for the source and mutable for the destination, so
// one loop serves all three sample types.
template <typename Sample>
bool copySamples(const AudioPCMBuffer& source, AudioPCMBuffer& destination,
                 const Sample* (AudioPCMBuffer::*sourceView)(std::uint32_t) const,
                 Sample* (AudioPCMBuffer::*destinationView)(std::uint32_t))
{
    const std::uint32_t channels = source.format().channelCount();
    // A stride of 0 counts as 1; otherwise every frame would land on index 0.
    const std::size_t stride = std::max<std::uint32_t>(1, source.stride());
    const std::uint32_t frames = source.frameLength();
    for (std::uint32_t channel = 0; channel < channels; ++channel) {
        const Sample* from = (source.*sourceView)(channel);
        Sample* to = (destination.*destinationView)(channel);
        // One missing channel view fails the whole copy, so copyPCMBuffer() never returns a buffer
        // with some channels unfilled.
        if (from == nullptr || to == nullptr) {
            return false;
        }
        for (std::size_t frame = 0; frame < frames; ++frame) {
            to[frame * stride] = from[frame * stride];
        }
    }
    return true;
}

} // namespace

platform::AudioPCMBufferPtr copyPCMBuffer(const platform::AudioPCMBuffer& source)
{
    auto copy = platform::AudioPCMBuffer::make(source.format(), source.frameLength());
    if (!copy) {
        return nullptr;
    }
    copy->setFrameLength(source.frameLength());
    // The first view both buffers expose decides; the format is the same for both.
    const bool copied = (source.floatChannelData(0) != nullptr &&
                         copySamples<float>(source, *copy, &AudioPCMBuffer::floatChannelData,
                                            &AudioPCMBuffer::floatChannelData)) ||
                        (source.int16ChannelData(0) != nullptr &&
                         copySamples<std::int16_t>(source, *copy, &AudioPCMBuffer::int16ChannelData,
                                                   &AudioPCMBuffer::int16ChannelData)) ||
                        (source.int32ChannelData(0) != nullptr &&
                         copySamples<std::int32_t>(source, *copy, &AudioPCMBuffer::int32ChannelData,
                                                   &AudioPCMBuffer::int32ChannelData));
    if (copied) {
        return copy;
    }
    return nullptr;
}

// Rounded up so the tail is never shorter than asked: 2 s at 48000 Hz gives 96000 frames. A
// negative product becomes 0, which turns append() off.
SessionChunkOverlapStore::SessionChunkOverlapStore(double overlapDurationSeconds, double sampleRate)
    : maxFrameCount_(std::max<std::int64_t>(
          0, static_cast<std::int64_t>(std::ceil(overlapDurationSeconds * sampleRate))))
{
}

void SessionChunkOverlapStore::append(const platform::AudioPCMBuffer& buffer)
{
    if (maxFrameCount_ < 1) {
        return;
    }
    auto copy = copyPCMBuffer(buffer);
    if (!copy) {
        return;
    }
    frameCount_ += copy->frameLength();
    buffers_.push_back(std::move(copy));
    // Drops the front only if the rest still reaches the limit. With a limit of 96000 and
    // 1024-frame buffers, 94 buffers (96256) stay, since 95232 would be too few; the 95th pushes
    // the oldest out.
    while (!buffers_.empty() && frameCount_ - buffers_.front()->frameLength() >= maxFrameCount_) {
        frameCount_ -= buffers_.front()->frameLength();
        buffers_.pop_front();
    }
}

std::vector<platform::AudioPCMBufferPtr> SessionChunkOverlapStore::snapshot() const
{
    std::vector<platform::AudioPCMBufferPtr> copies;
    copies.reserve(buffers_.size());
    for (const auto& buffer : buffers_) {
        // A buffer that cannot be copied is left out, without failing the snapshot.
        if (auto copy = copyPCMBuffer(*buffer)) {
            copies.push_back(std::move(copy));
        }
    }
    return copies;
}

} // namespace rezuror
