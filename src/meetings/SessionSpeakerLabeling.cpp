/*
 * Settles the speaker key of the segments and condenses those keys into one record per speaker.
 * The first function rewrites copies of the segments, asking the diarizer about system audio; the
 * second groups whatever keys it finds. It therefore gives the final speakers when it is fed the
 * output of the first. Neither changes its input or keeps state between calls.
 */
#include "meetings/SessionSpeakerLabeling.h"

#include "meetings/SessionSpeakerKeys.h"

#include <QMap>

#include <algorithm>

namespace rezuror::SessionSpeakerLabeling {

std::vector<TranscriptSegment> applySpeakerLabeling(const std::vector<TranscriptSegment>& segments,
                                                    const MeetingSpeakerDiarizing& diarizer)
{
    const bool hasSystemSegment =
        std::any_of(segments.begin(), segments.end(), [](const TranscriptSegment& s) {
            return s.source == TranscriptAudioSource::system;
        });
    // Without system audio the segments come back exactly as given: no trimming, no offset clamp,
    // no new key.
    if (!hasSystemSegment) {
        return segments;
    }
    const auto assignments = diarizer.diarize(segments);
    std::vector<TranscriptSegment> labelled;
    labelled.reserve(segments.size());
    for (const TranscriptSegment& segment : segments) {
        // A microphone segment that already carries the user's key passes through whole, keeping
        // its text, offset and the key's own casing.
        if (segment.source == TranscriptAudioSource::microphone && segment.speakerID &&
            isCurrentUserSpeakerKey(*segment.speakerID)) {
            labelled.push_back(segment);
            continue;
        }
        TranscriptSegment relabelled = segment;
        relabelled.offsetSeconds = std::max(0.0, segment.offsetSeconds);
        relabelled.text = segment.text.trimmed();
        if (segment.source == TranscriptAudioSource::microphone) {
            relabelled.speakerID = QString::fromLatin1(SessionSpeakerKeys::currentUser);
        } else if (const auto found = assignments.constFind(segment.id);
                   found != assignments.constEnd()) {
            // Verdicts are looked up by segment id, so their order does not matter.
            relabelled.speakerID = found->speakerID();
            relabelled.speakerConfidence = found->confidence();
        } else {
            // The diarizer gave no verdict for this segment; it gets the shared unknown key, so it
            // still counts towards a speaker.
            relabelled.speakerID = QString::fromLatin1(SessionSpeakerKeys::unknownSystem);
            relabelled.speakerConfidence = 0.18;
        }
        labelled.push_back(std::move(relabelled));
    }
    return labelled;
}

std::vector<SessionSpeaker> buildSessionSpeakers(const QUuid& sessionID,
                                                 const std::vector<TranscriptSegment>& segments)
{
    struct Appearance {
        double first;
        double last;
        int count;
    };
    QMap<QString, Appearance> appearances;
    for (const TranscriptSegment& segment : segments) {
        if (!segment.speakerID) {
            continue;
        }
        const QString key = segment.speakerID->trimmed();
        if (key.isEmpty()) {
            continue;
        }
        // The input need not be sorted: offsets 12, 4 and 30 under one key give first 4, last 30
        // and count 3. Keys that differ in case stay apart here.
        const auto found = appearances.find(key);
        if (found == appearances.end()) {
            appearances.insert(key, {segment.offsetSeconds, segment.offsetSeconds, 1});
        } else {
            found->first = std::min(found->first, segment.offsetSeconds);
            found->last = std::max(found->last, segment.offsetSeconds);
            ++found->count;
        }
    }
    std::vector<SessionSpeaker> speakers;
    for (auto it = appearances.cbegin(); it != appearances.cend(); ++it) {
        SessionSpeaker speaker;
        speaker.id = QUuid::createUuid();
        speaker.sessionID = sessionID;
        speaker.speakerID = it.key();
        speaker.isCurrentUser = isCurrentUserSpeakerKey(it.key());
        // Negative offsets are lifted to 0, and last is never below first: an appearance from -2
        // to -1 becomes 0 to 0.
        speaker.firstSeenOffsetSeconds = std::max(0.0, it->first);
        speaker.lastSeenOffsetSeconds = std::max(speaker.firstSeenOffsetSeconds, it->last);
        speaker.segmentCount = std::max(0, it->count);
        speakers.push_back(std::move(speaker));
    }
    // The map yields its entries by key; this puts them by first appearance.
    sortInSpeakerOrder(speakers);
    return speakers;
}

} // namespace rezuror::SessionSpeakerLabeling
