#pragma once

#include "meetings/TranscriptSegment.h"

#include <QString>

#include <vector>

namespace rezuror {

enum class MeetingCaptureSourceState { disabled, waiting, receiving };

struct MeetingCaptureSourceSummary {
    QString title; // "Mic" or "System"
    MeetingCaptureSourceState state = MeetingCaptureSourceState::waiting;
    int segmentCount = 0; // among the recent segments looked at

    bool operator==(const MeetingCaptureSourceSummary&) const = default;
};

// The live state of the two capture sources, read from the most recent transcript segments.
struct MeetingCaptureStatusSummary {
    MeetingCaptureSourceSummary microphone;
    MeetingCaptureSourceSummary system;

    bool operator==(const MeetingCaptureStatusSummary&) const = default;

    // `segments` in chronological order; only the last max(1, recentLimit) are looked at. The
    // system source is never disabled.
    static MeetingCaptureStatusSummary summarize(const std::vector<TranscriptSegment>& segments,
                                                 bool includesMicrophone, int recentLimit);
};

} // namespace rezuror
