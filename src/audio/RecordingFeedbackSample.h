#pragma once

namespace rezuror {

// One per captured buffer.
struct RecordingFeedbackSample {
    double elapsedSeconds = 0; // since the recording started, never below 0
    double level = 0;          // normalised input level, 0 to 1

    bool operator==(const RecordingFeedbackSample&) const = default;
};

} // namespace rezuror
