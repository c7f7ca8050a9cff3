#pragma once

#include "cloud/LiveTranscriptionUpdate.h"

#include <optional>

namespace rezuror {

// How the live system-audio stream of a cloud meeting ended, finalised off the GUI thread.
struct MeetingSystemAudioStreamEnd {
    bool hadStream = false;
    bool failed = false;                           // the stream's finalize gave an error
    std::optional<LiveTranscriptionUpdate> update; // none when failed or empty
};

} // namespace rezuror
