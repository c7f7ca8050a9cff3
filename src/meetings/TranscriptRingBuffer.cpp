/*
 * Keeps a sorted vector of segments together with a running character total, adjusted on each
 * insertion, replacement and removal so that checking the limit needs no recount of the whole
 * transcript. Changes pass through append, which sorts before enforcing the limits, because the
 * limits drop from the front and the front must hold the earliest segments.
 */
#include "meetings/TranscriptRingBuffer.h"

#include "transcription/TranscriptCharacters.h"

#include <QSet>
#include <algorithm>

namespace rezuror {

int TranscriptRingBuffer::characterCount(const QString& text)
{
    return static_cast<int>(transcript::characters(text).size());
}

TranscriptRingBuffer::TranscriptRingBuffer(std::vector<TranscriptSegment> segments, int maxSegments,
                                           int maxCharacters)
    : segments_(std::move(segments)), maxSegments_(std::max(1, maxSegments)),
      maxCharacters_(std::max(1, maxCharacters))
{
    sortInSegmentOrder(segments_);
    for (const TranscriptSegment& segment : segments_) {
        totalCharacterCount_ += characterCount(segment.text);
    }
    enforceLimits();
}

void TranscriptRingBuffer::append(const std::vector<TranscriptSegment>& newSegments)
{
    // Skipping the sort and limits is fine even after replaceSegments has removed something:
    // removal keeps the order and only lowers the totals.
    if (newSegments.empty()) {
        return;
    }
    for (const TranscriptSegment& segment : newSegments) {
        // The search also sees segments pushed earlier in this loop, so when one call carries the
        // same id twice the later one wins.
        const auto existing =
            std::find_if(segments_.begin(), segments_.end(),
                         [&](const TranscriptSegment& s) { return s.id == segment.id; });
        if (existing != segments_.end()) {
            // The difference has to be taken before the assignment, while the old text is still
            // there: 10 characters replaced by 14 add 4.
            totalCharacterCount_ += characterCount(segment.text) - characterCount(existing->text);
            *existing = segment;
        } else {
            totalCharacterCount_ += characterCount(segment.text);
            segments_.push_back(segment);
        }
    }
    // Needed even when nothing was inserted, since a replacement may carry another offset or
    // timestamp.
    sortInSegmentOrder(segments_);
    enforceLimits();
}

void TranscriptRingBuffer::replaceSegments(const std::vector<QUuid>& ids,
                                           const std::vector<TranscriptSegment>& newSegments)
{
    if (!ids.empty()) {
        const QSet<QUuid> removed(ids.begin(), ids.end());
        std::vector<TranscriptSegment> kept;
        kept.reserve(segments_.size());
        for (TranscriptSegment& segment : segments_) {
            if (removed.contains(segment.id)) {
                totalCharacterCount_ -= characterCount(segment.text);
            } else {
                kept.push_back(std::move(segment));
            }
        }
        segments_ = std::move(kept);
    }
    append(newSegments);
}

void TranscriptRingBuffer::enforceLimits()
{
    // With limits of 3 segments and 100 characters, lengths 50, 40, 30 and 20 total 140: dropping
    // the first leaves 3 segments and 90 characters, and the loop ends. A lone segment over the
    // character limit is dropped too, which leaves the buffer empty.
    std::size_t dropped = 0;
    while (dropped < segments_.size() &&
           (static_cast<int>(segments_.size() - dropped) > maxSegments_ ||
            totalCharacterCount_ > maxCharacters_)) {
        totalCharacterCount_ -= characterCount(segments_[dropped].text);
        ++dropped;
    }
    // One erase after the counting moves the remaining segments only once.
    segments_.erase(segments_.begin(), segments_.begin() + static_cast<std::ptrdiff_t>(dropped));
}

} // namespace rezuror
