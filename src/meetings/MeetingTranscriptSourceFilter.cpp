/*
 * Narrows a meeting transcript to one audio source and prepares what the pane shows for that
 * choice. displaySummary runs filteredSegments first, then derives the count and the newest row
 * from the kept segments, while the unfiltered list helps choose the empty-state texts. The
 * raw-value functions convert the choice to and from its stored text. All of it works on copies
 * and leaves the caller's segments untouched.
 */
#include "meetings/MeetingTranscriptSourceFilter.h"

#include "platform/foundation/RawValueLookup.h"

namespace rezuror {

// These texts are what gets stored, so changing one means that values saved earlier no longer
// match it.
QString toRawValue(MeetingTranscriptSourceFilter filter)
{
    switch (filter) {
    case MeetingTranscriptSourceFilter::all:
        return QStringLiteral("All");
    case MeetingTranscriptSourceFilter::microphone:
        return QStringLiteral("Mic");
    case MeetingTranscriptSourceFilter::system:
        return QStringLiteral("System");
    }
    // Reached only for a value outside the enumerators, which is then treated as the unfiltered
    // view.
    return QStringLiteral("All");
}

// The candidates come from allMeetingTranscriptSourceFilters, so a new filter has to be added to
// that array as well as to the enum.
std::optional<MeetingTranscriptSourceFilter> meetingTranscriptSourceFilterFromRawValue(const QString& raw)
{
    return enumFromRawValue(allMeetingTranscriptSourceFilters, raw);
}

std::vector<TranscriptSegment> filteredSegments(MeetingTranscriptSourceFilter filter,
                                                const std::vector<TranscriptSegment>& segments)
{
    std::vector<TranscriptSegment> kept;
    for (const auto& segment : segments) {
        // A segment is kept when the filter is all or names exactly its source.
        const bool passes = filter == MeetingTranscriptSourceFilter::all ||
                            (filter == MeetingTranscriptSourceFilter::microphone &&
                             segment.source == TranscriptAudioSource::microphone) ||
                            (filter == MeetingTranscriptSourceFilter::system &&
                             segment.source == TranscriptAudioSource::system);
        if (passes)
            kept.push_back(segment);
    }
    return kept;
}

MeetingTranscriptSourceFilterDisplaySummary displaySummary(MeetingTranscriptSourceFilter filter,
                                                           const std::vector<TranscriptSegment>& segments)
{
    MeetingTranscriptSourceFilterDisplaySummary summary;
    summary.displayedSegments = filteredSegments(filter, segments);
    summary.displayedCount = static_cast<int>(summary.displayedSegments.size());
    // Tests the unfiltered list on purpose. With three microphone segments and the system filter,
    // the count is 0 and the title is "No system segments shown", not "No audio captured yet".
    if (segments.empty()) {
        summary.emptyStateTitle = QStringLiteral("No audio captured yet");
        summary.emptyStateMessage = QStringLiteral("Start speaking or wait for meeting audio to appear.");
    } else {
        switch (filter) {
        case MeetingTranscriptSourceFilter::all:
            summary.emptyStateTitle = QStringLiteral("No transcript segments shown");
            summary.emptyStateMessage =
                QStringLiteral("Transcript segments will appear here as audio is captured.");
            break;
        case MeetingTranscriptSourceFilter::microphone:
            summary.emptyStateTitle = QStringLiteral("No mic segments shown");
            summary.emptyStateMessage = QStringLiteral("Switch filters or wait for microphone audio to appear.");
            break;
        case MeetingTranscriptSourceFilter::system:
            summary.emptyStateTitle = QStringLiteral("No system segments shown");
            summary.emptyStateMessage = QStringLiteral("Switch filters or wait for system audio to appear.");
            break;
        }
    }
    // Calling back() on an empty vector is undefined, so the id stays unset when nothing passed.
    // The newest row is simply the last one kept; no times are compared, so the caller has to pass
    // the segments oldest first.
    if (!summary.displayedSegments.empty())
        summary.latestDisplayedSegmentID = summary.displayedSegments.back().id;
    return summary;
}

} // namespace rezuror
