/*
 * Duplicates a PCM buffer into newly made storage, one audio buffer at a time, leaving the source
 * untouched.
 */
#include "audio/AudioPCMBufferCopying.h"

#include <algorithm>
#include <cstring>

namespace rezuror::AudioPCMBufferCopying {

platform::AudioPCMBufferPtr copy(const platform::AudioPCMBuffer& source)
{
    auto destination = platform::AudioPCMBuffer::make(source.format(), source.frameLength());
    if (!destination) {
        return nullptr;
    }
    destination->setFrameLength(source.frameLength());
    const std::uint32_t count = std::min(destination->bufferCount(), source.bufferCount());
    for (std::uint32_t index = 0; index < count; ++index) {
        auto& to = destination->audioBuffer(index);
        const auto& from = source.audioBuffer(index);
        if (to.data == nullptr || from.data == nullptr) {
            continue;
        }
        // The smaller size keeps memcpy inside both blocks: with 4096 bytes at the destination and
        // 2048 at the source, 2048 are copied and then recorded as the destination's size.
        const std::uint32_t bytes = std::min(to.dataByteSize, from.dataByteSize);
        if (bytes > 0) {
            std::memcpy(to.data, from.data, bytes);
        }
        to.dataByteSize = bytes;
    }
    return destination;
}

} // namespace rezuror::AudioPCMBufferCopying
