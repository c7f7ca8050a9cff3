#pragma once

namespace rezuror {

// How the meeting speaker labeller is tuned; read once at launch.
struct MeetingSpeakerSettings {
    bool isSpeakerSortEnabled = true;
    double minimumSpeakerConfidence = 0.55; // 0…1

    bool operator==(const MeetingSpeakerSettings&) const = default;
};

} // namespace rezuror
