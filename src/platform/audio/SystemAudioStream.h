#pragma once

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/AudioPCMBuffer.h"

#include <expected>
#include <functional>

namespace rezuror::platform {

// What a system-audio capture listens to: everything the default output plays (its
// monitor), or only the playback streams of the applications `includes` picks, on whichever
// output each plays. Streams that start later are picked up, and ones that end are let go,
// while the capture runs.
struct SystemAudioTapDescription {
    // Empty: everything the default output plays, its monitor as it is.
    std::function<bool(const AudioProcessObject&)> includes;
    // With `includes`: the recording runs at the default output's pace, silence where none
    // of the picked streams plays (as that output's monitor would give it), so that its time
    // is the meeting's between what is heard. A suspended output gives nothing.
    bool keepsTime = false;

    bool isAllApplications() const { return !includes; }
};

// SystemAudioProc (declared with the hardware) is called on the backend's audio thread
// with each block of captured audio (32-bit float, one plane per channel, in the stream's
// format). It must not block; the buffer is valid only during the call.

// A capture of what applications play. After stop() (and destruction) the proc is never
// called again.
class SystemAudioStream {
public:
    virtual ~SystemAudioStream() = default;
    // The format of the buffers that follow, or the server's failure status.
    virtual std::expected<AudioFormat, AudioStatus> start() = 0;
    virtual void stop() = 0;
};

} // namespace rezuror::platform
