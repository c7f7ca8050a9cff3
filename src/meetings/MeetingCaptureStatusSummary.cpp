/*
 * Counts the newest transcript segments by source and turns each count into a state, so a source
 * that falls silent returns to waiting once newer segments push its own out of the window.
 */
#include "meetings/MeetingCaptureStatusSummary.h"

#include <algorithm>

namespace rezuror {

MeetingCaptureStatusSummary
MeetingCaptureStatusSummary::summarize(const std::vector<TranscriptSegment>& segments,
                                       bool includesMicrophone, int recentLimit)
{
    const std::size_t limit = static_cast<std::size_t>(std::max(1, recentLimit));
    // Ten segments with a limit of 4 start at index 6; the comparison keeps the unsigned
    // subtraction from wrapping when there are fewer.
    const std::size_t first = segments.size() > limit ? segments.size() - limit : 0;
    int microphoneCount = 0;
    int systemCount = 0;
    for (std::size_t i = first; i < segments.size(); ++i) {
        if (segments[i].source == TranscriptAudioSource::microphone)
            ++microphoneCount;
        else
            ++systemCount;
    }
    const auto liveState = [](int count) {
        return count > 0 ? MeetingCaptureSourceState::receiving : MeetingCaptureSourceState::waiting;
    };
    return {
        {QStringLiteral("Mic"),
         includesMicrophone ? liveState(microphoneCount) : MeetingCaptureSourceState::disabled,
         microphoneCount},
        {QStringLiteral("System"), liveState(systemCount), systemCount},
    };
}

} // namespace rezuror
