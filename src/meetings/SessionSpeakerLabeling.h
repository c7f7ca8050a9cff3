#pragma once

#include "meetings/MeetingSpeakerDiarizing.h"
#include "meetings/SessionSpeaker.h"
#include "meetings/TranscriptSegment.h"

#include <QUuid>

#include <vector>

namespace rezuror::SessionSpeakerLabeling {

// The final speaker key of every segment at the end of a session: "you" for the
// microphone, the diarizer's verdict for system audio. Same length and order as the input;
// the diarizer is called once, and only when a system segment exists.
std::vector<TranscriptSegment> applySpeakerLabeling(const std::vector<TranscriptSegment>& segments,
                                                    const MeetingSpeakerDiarizing& diarizer);

// One speaker per distinct (trimmed) key with first and last appearance and segment
// count, in speaker order. Every call gives new speaker ids.
std::vector<SessionSpeaker> buildSessionSpeakers(const QUuid& sessionID,
                                                 const std::vector<TranscriptSegment>& segments);

} // namespace rezuror::SessionSpeakerLabeling
