#pragma once

#include "meetings/DiarizedSpeakerAssignment.h"
#include "meetings/TranscriptSegment.h"

#include <QHash>
#include <QUuid>

#include <vector>

namespace rezuror {

// Splits a session's system-audio segments into speakers. Every system segment gets an
// assignment, keyed by segment id; microphone segments get none.
class MeetingSpeakerDiarizing {
public:
    virtual ~MeetingSpeakerDiarizing() = default;
    virtual QHash<QUuid, DiarizedSpeakerAssignment>
    diarize(const std::vector<TranscriptSegment>& segments) const = 0;
};

} // namespace rezuror
