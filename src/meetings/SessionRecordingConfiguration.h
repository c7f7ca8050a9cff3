#pragma once

#include <algorithm>
#include <cstdint>

namespace rezuror {

struct SessionRecordingConfiguration {
    double chunkDurationSeconds = 8; // length of a chunk and interval of the chunk timer
    double chunkOverlapDurationSeconds = 2; // carried from one microphone chunk to the next
    std::uint32_t tapBufferSize = 1024; // frames per capture buffer, for the capture side

    bool operator==(const SessionRecordingConfiguration&) const = default;

    // The overlap actually used: never negative and always shorter than a chunk.
    double effectiveOverlapSeconds() const
    {
        const double overlap = std::max(0.0, chunkOverlapDurationSeconds);
        const double cap = chunkDurationSeconds >= 0.05 ? std::max(0.0, chunkDurationSeconds - 0.01) : 0.04;
        return std::min(overlap, cap);
    }
    double timerIntervalSeconds() const { return std::max(chunkDurationSeconds, 0.05); }
};

} // namespace rezuror
