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

    bool operator==(const MeetingLiveSessionMetadata&) const = default;
};

} // namespace rezuror
