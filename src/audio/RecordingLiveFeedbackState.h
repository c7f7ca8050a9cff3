#pragma once

#include <QString>

namespace rezuror {

// What the recording windows show while the user dictates.
struct RecordingLiveFeedbackState {
    bool isVisible = false;
    double elapsedSeconds = 0;
    double level = 0;

    bool operator==(const RecordingLiveFeedbackState&) const = default;

    // "MM:SS" below an hour, "H:MM:SS" from there, whole seconds rounded down.
    QString elapsedDisplayString() const;
};

} // namespace rezuror
