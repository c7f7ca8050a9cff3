#pragma once

#include "meetings/MeetingTranscriptSourceFilter.h"
#include "meetings/TranscriptSegment.h"
#include "sessions/SessionRecordingDetail.h"
#include "sessions/SessionRecordingSummaryRecord.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <vector>

namespace rezuror {

// The Sessions tab of the main window: the stored meetings and translations, newest first,
// narrowed by type and search text, each opening into its details; and the card of the
// session being recorded. Its text rules are static and pure (the date label also depends
// on the given current time).
class SessionsPanel {
public:
    enum class SessionTypeFilter { all, meetings, translations };
    static constexpr std::array<SessionTypeFilter, 3> allSessionTypeFilters = {
        SessionTypeFilter::all, SessionTypeFilter::meetings, SessionTypeFilter::translations};

    enum class SessionTranscriptViewMode { chronological, groupedBySpeaker };
    static constexpr std::array<SessionTranscriptViewMode, 2> allSessionTranscriptViewModes = {
        SessionTranscriptViewMode::chronological, SessionTranscriptViewMode::groupedBySpeaker};

    // Key of a speaker-name draft: the session and the speaker id exactly as stored.
    struct SessionSpeakerDraftKey {
        QUuid sessionID;
        QString speakerID;
        bool operator==(const SessionSpeakerDraftKey&) const = default;
        bool operator<(const SessionSpeakerDraftKey& other) const
        {
            return sessionID != other.sessionID ? sessionID < other.sessionID : speakerID < other.speakerID;
        }
    };

    // The text trimmed of white space and line breaks, or none when nothing is left.
    static std::optional<QString> normalizedValue(const QString& text);
    static QString trimmedOrPlaceholder(const QString& text, const QString& placeholder);
    // Whole seconds, "%02d:%02d" below an hour, "%d:%02d:%02d" from there; negative and
    // not finite values count as 0.
    static QString durationString(double seconds);
    // The label of a raw speaker id without a stored name; a blank id comes back unchanged.
    static QString defaultSpeakerLabel(const QString& speakerID);
    // "Today, <time>", "Yesterday", the month and day within the current year, else the
    // medium date; all in the local time zone of `now`.
    static QString sessionDateLabel(const SessionRecordingSummaryRecord& record,
                                    const QDateTime& now = QDateTime::currentDateTime());
    static QString wordCountDescription(const SessionRecordingSummaryRecord& record);
    static QString sessionSecondaryMetadata(const SessionRecordingSummaryRecord& record, bool isTranslation);
    static QString summaryText(const SessionRecordingDetail& detail);
    // One group per speaker key in order of first appearance, of the given (already
    // filtered) segments; "unknown_system" keeps a group of its own.
    static std::vector<SessionSpeakerTranscriptGroup> transcriptGroupsBySpeaker(
        const SessionRecordingDetail& detail, const std::vector<TranscriptSegment>& segments);
    // What "Copy Transcript" puts on the clipboard for the view and source shown.
    static QString transcriptCopyText(const SessionRecordingDetail& detail, SessionTranscriptViewMode mode,
                                      MeetingTranscriptSourceFilter sourceFilter);

};

// The raw values are also the labels the panel shows.
QString toRawValue(SessionsPanel::SessionTypeFilter filter);
std::optional<SessionsPanel::SessionTypeFilter> sessionTypeFilterFromRawValue(const QString& raw);
QString toRawValue(SessionsPanel::SessionTranscriptViewMode mode);
std::optional<SessionsPanel::SessionTranscriptViewMode> sessionTranscriptViewModeFromRawValue(const QString& raw);

} // namespace rezuror
