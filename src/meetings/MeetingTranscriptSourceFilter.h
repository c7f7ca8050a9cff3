#pragma once

#include "meetings/TranscriptSegment.h"

#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <vector>

namespace rezuror {

// Which side of a meeting transcript is shown: everything, the microphone or the system
// audio. Stored and named by its raw value.
enum class MeetingTranscriptSourceFilter { all, microphone, system };

inline constexpr std::array<MeetingTranscriptSourceFilter, 3> allMeetingTranscriptSourceFilters = {
    MeetingTranscriptSourceFilter::all, MeetingTranscriptSourceFilter::microphone,
    MeetingTranscriptSourceFilter::system};

// "All", "Mic", "System".
QString toRawValue(MeetingTranscriptSourceFilter filter);
// Exact match, letter case included; any other text gives none.
std::optional<MeetingTranscriptSourceFilter> meetingTranscriptSourceFilterFromRawValue(const QString& raw);

// What the transcript pane shows for one filter: the rows, their count, the texts of the
// empty state (always filled in, shown only when nothing is displayed) and the newest row.
struct MeetingTranscriptSourceFilterDisplaySummary {
    std::vector<TranscriptSegment> displayedSegments;
    int displayedCount = 0;
    QString emptyStateTitle;
    QString emptyStateMessage;
    std::optional<QUuid> latestDisplayedSegmentID;

    bool operator==(const MeetingTranscriptSourceFilterDisplaySummary&) const = default;
};

// The segments that pass the filter, in their given order.
std::vector<TranscriptSegment> filteredSegments(MeetingTranscriptSourceFilter filter,
                                                const std::vector<TranscriptSegment>& segments);
// The summary of the session's full segment list under the filter. The empty-state texts
// follow whether the session has any segment at all, not whether the filter left any.
MeetingTranscriptSourceFilterDisplaySummary displaySummary(MeetingTranscriptSourceFilter filter,
                                                           const std::vector<TranscriptSegment>& segments);

} // namespace rezuror
