#pragma once

#include "meetings/TranscriptAudioSource.h"

#include <QDateTime>
#include <QUrl>
#include <QUuid>

namespace rezuror {

// One closed chunk of session audio, microphone or system, waiting to be transcribed. Its
// file is a temporary file in the private runtime folder; whoever discards the chunk
// deletes it.
struct SessionRecordingChunk {
    QUuid sessionID;
    int index = 0; // per source: 0, 1, 2 …
    TranscriptAudioSource source = TranscriptAudioSource::microphone;
    QUrl audioFileURL;
    // Microphone: where this chunk's new (not carried-over) audio begins; system: the session
    // start for the first chunk, then the instant the previous one was closed.
    QDateTime startedAt;
    double durationSeconds = 0;
    // Microphone: carried-over audio at the head of the file; system: min(duration,
    // effective overlap) with nothing carried behind it.
    double overlapDurationSeconds = 0;

    bool operator==(const SessionRecordingChunk&) const = default;
};

} // namespace rezuror
