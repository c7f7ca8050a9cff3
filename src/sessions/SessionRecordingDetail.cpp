/*
 * Puts a stored session into display order and works out which name each speaker is shown under.
 * The constructor sorts once, and transcriptGroupsBySpeaker relies on that order to build its
 * groups in a single pass. Labels come from storedDisplayName first and fall back to
 * SpeakerLabels. The members are public, so code that changes them later has to keep the order
 * itself.
 */
#include "sessions/SessionRecordingDetail.h"

#include "platform/foundation/Uuid.h"
#include "sessions/SessionText.h"
#include "sessions/SpeakerLabels.h"

#include <algorithm>

namespace rezuror {

SessionRecordingDetail::SessionRecordingDetail(SessionRecordingSummaryRecord record,
                                               std::vector<TranscriptSegment> segments,
                                               std::vector<SessionSpeaker> speakers)
    : record(std::move(record)), segments(std::move(segments)), speakers(std::move(speakers))
{
    // "this->" matters: the parameters of the same name have already been moved from. The id text
    // as last criterion makes the order independent of how the rows arrived.
    std::stable_sort(this->segments.begin(), this->segments.end(),
                     [](const TranscriptSegment& a, const TranscriptSegment& b) {
                         if (a.index != b.index) {
                             return a.index < b.index;
                         }
                         if (a.offsetSeconds != b.offsetSeconds) {
                             return a.offsetSeconds < b.offsetSeconds;
                         }
                         if (a.timestamp != b.timestamp) {
                             return a.timestamp < b.timestamp;
                         }
                         return platform::upperUuidString(a.id) < platform::upperUuidString(b.id);
                     });
    sortInSpeakerOrder(this->speakers);
}

std::optional<QString> SessionRecordingDetail::storedDisplayName(const QString& trimmedID) const
{
    for (const SessionSpeaker& speaker : speakers) {
        // The first match decides, even when it has no name. The caller has to trim the
        // identifier, as only case is ignored here.
        if (speaker.speakerID.compare(trimmedID, Qt::CaseInsensitive) == 0) {
            return SessionText::normalizedOptional(speaker.displayName);
        }
    }
    return std::nullopt;
}

QString SessionRecordingDetail::speakerLabel(const std::optional<QString>& speakerID) const
{
    if (!speakerID) {
        return SpeakerLabels::unknownSpeaker;
    }
    const QString trimmed = speakerID->trimmed();
    if (trimmed.isEmpty()) {
        return SpeakerLabels::unknownSpeaker;
    }
    // With a stored speaker "spk_1" named "Host", the identifier " SPK_1 " gives "Host".
    if (auto name = storedDisplayName(trimmed)) {
        return *name;
    }
    return SpeakerLabels::defaultLabel(trimmed);
}

QString SessionRecordingDetail::defaultSpeakerLabel(const QString& speakerID)
{
    const QString trimmed = speakerID.trimmed();
    if (trimmed.isEmpty()) {
        return SpeakerLabels::unknownSpeaker;
    }
    return SpeakerLabels::defaultLabel(trimmed);
}

std::vector<SessionSpeakerTranscriptGroup> SessionRecordingDetail::transcriptGroupsBySpeaker() const
{
    static const QString unknownKey = QStringLiteral("unknown");
    std::vector<SessionSpeakerTranscriptGroup> groups;
    for (const TranscriptSegment& segment : segments) {
        QString key = unknownKey;
        if (segment.speakerID) {
            const QString trimmed = segment.speakerID->trimmed();
            const QString lower = trimmed.toLower();
            if (trimmed.isEmpty()) {
                key = unknownKey;
            } else if (lower == QLatin1String("unknown") ||
                       lower == QLatin1String("unknown_system")) {
                // A stored name earns the identifier a group of its own: "unknown_system" named
                // "Room" stays separate, and without a name it joins "unknown". Lower case serves
                // only this test; the key keeps its spelling.
                key = storedDisplayName(trimmed) ? trimmed : unknownKey;
            } else {
                key = trimmed;
            }
        }
        // Keys are compared exactly, including case.
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&key](const auto& candidate) { return candidate.id == key; });
        if (group == groups.end()) {
            // Looked up for the key "unknown" too, so a name stored for that identifier also
            // labels segments without a speaker.
            const auto name = storedDisplayName(key);
            groups.push_back({key, name ? *name : defaultSpeakerLabel(key), {}});
            // push_back invalidates the end iterator, so the new group is located afresh.
            group = std::prev(groups.end());
        }
        group->segments.push_back(segment);
    }
    return groups;
}

} // namespace rezuror
