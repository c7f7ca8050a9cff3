#pragma once

#include "platform/audio/AudioPCMBuffer.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace rezuror {

// A deep copy through the float, 16-bit or 32-bit integer sample views, sample by sample at
// the source's stride. No copy for a format with none of those views.
platform::AudioPCMBufferPtr copyPCMBuffer(const platform::AudioPCMBuffer& source);

// The rolling tail of recent audio that heads the next chunk. It keeps whole buffers, and
// at least maxFrameCount frames once that much has arrived: the carried overlap lies
// between the overlap duration and the overlap duration plus one buffer. Not locked: the
// chunk sink guards it.
class SessionChunkOverlapStore {
public:
    SessionChunkOverlapStore(double overlapDurationSeconds, double sampleRate);

    // Keeps its own copy of the buffer.
    void append(const platform::AudioPCMBuffer& buffer);
    // Copies of every stored buffer, oldest first; the store keeps its own.
    std::vector<platform::AudioPCMBufferPtr> snapshot() const;

    std::int64_t maxFrameCount() const { return maxFrameCount_; }
    std::int64_t frameCount() const { return frameCount_; }
    std::size_t bufferCount() const { return buffers_.size(); }

private:
    std::int64_t maxFrameCount_;
    std::int64_t frameCount_ = 0;
    std::deque<platform::AudioPCMBufferPtr> buffers_;
};

} // namespace rezuror
