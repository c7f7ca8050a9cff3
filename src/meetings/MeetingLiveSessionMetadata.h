#pragma once

#include "meetings/MeetingCaptureTarget.h"
#include "meetings/MeetingSummaryStatus.h"

#include <QString>

namespace rezuror {

// The running capture as the meeting window shows it, asked afresh at every render.
struct MeetingLiveSessionMetadata {
    // The microphone is recorded beside the system audio.
    bool includesMicrophone = true;
    MeetingCaptureTarget captureTarget = MeetingCaptureTarget::allSystemAudio();
    MeetingSummaryStatus summaryStatus = MeetingSummaryStatus::idle();
    bool isMeetingAudioRetentionEnabled = true;
    // The meeting's transcription route, shown as it is ("local:<id>:<path>", "cloud:…").
    QString transcriptionModeDescription = QStringLiteral("local:unavailable");
    // The same route as a person reads it: the model's name, never its id or file.
    QString transcriptionModeTitle = QStringLiteral("No local model");

    bool operator==(const MeetingLiveSessionMetadata&) const = default;
};

} // namespace rezuror
