#pragma once

#include <QString>

namespace rezuror {

// The diarizer's verdict for one segment: a speaker key, never empty, and a confidence
// within 0…1.
class DiarizedSpeakerAssignment {
public:
    // The key is trimmed (empty becomes "unknown_system"); the confidence is clamped.
    DiarizedSpeakerAssignment(const QString& speakerID, double confidence);

    const QString& speakerID() const { return speakerID_; }
    double confidence() const { return confidence_; }

    bool operator==(const DiarizedSpeakerAssignment&) const = default;

private:
    QString speakerID_;
    double confidence_;
};

} // namespace rezuror
