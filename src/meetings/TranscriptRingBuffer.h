#pragma once

#include "meetings/TranscriptSegment.h"

#include <QUuid>

#include <vector>

namespace rezuror {

// The live transcript of a running session: segments in segment order, bounded in number
// and in total characters (user-perceived characters). When a bound is exceeded the
// earliest segments go first. One contiguous ordered array, despite the name.
class TranscriptRingBuffer {
public:
    // Limits below 1 become 1. The segments are sorted and then limited.
    TranscriptRingBuffer(std::vector<TranscriptSegment> segments, int maxSegments,
                         int maxCharacters);

    // Inserts new segments and replaces buffered ones with the same id, then sorts and
    // limits. An empty list changes nothing.
    void append(const std::vector<TranscriptSegment>& newSegments);
    // Removes the segments with these ids, then appends the new ones.
    void replaceSegments(const std::vector<QUuid>& ids,
                         const std::vector<TranscriptSegment>& newSegments);

    const std::vector<TranscriptSegment>& segments() const { return segments_; }
    int totalCharacterCount() const { return totalCharacterCount_; }
    int maxSegments() const { return maxSegments_; }
    int maxCharacters() const { return maxCharacters_; }

    bool operator==(const TranscriptRingBuffer&) const = default;

    static int characterCount(const QString& text);

private:
    void enforceLimits();

    std::vector<TranscriptSegment> segments_;
    int totalCharacterCount_ = 0;
    int maxSegments_;
    int maxCharacters_;
};

} // namespace rezuror
