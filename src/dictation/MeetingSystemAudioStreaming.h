#pragma once

#include "cloud/LiveCloudTranscriptionPipeline.h"

namespace rezuror {

// What a meeting needs of the live stream of its system audio: buffers handed over from the
// capture's thread, and a blocking finalize or cancel at the end. The live cloud pipeline is
// the one implementation.
using MeetingSystemAudioStreaming = LiveCloudTranscribing;

} // namespace rezuror
