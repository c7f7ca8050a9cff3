#pragma once

#include "meetings/MeetingSpeakerDiarizing.h"

#include <QString>

#include <optional>
#include <vector>

namespace rezuror {

// Clusters the far side's segments into speakers from their text alone: the words they
// use and their length, explicit cues ("Anna: …", "Anna - …") at their start, smoothing of
// single-segment flips, and a threshold below which a verdict becomes "unknown_system".
// Immutable; may run on any thread.
class HeuristicMeetingSpeakerDiarizer final : public MeetingSpeakerDiarizing {
public:
    struct Configuration {
        double minimumSimilarityForAssignment = 0.62;
        int minimumTokenCountForNewCluster = 3;
        int maximumClusterCount = 8;
        double minimumConfidenceThreshold = 0.55;
        int minimumTurnsForFlappingSmoothing = 2;
    };

    HeuristicMeetingSpeakerDiarizer() = default;
    explicit HeuristicMeetingSpeakerDiarizer(Configuration configuration);

    QHash<QUuid, DiarizedSpeakerAssignment>
    diarize(const std::vector<TranscriptSegment>& segments) const override;

    const Configuration& configuration() const { return configuration_; }

    // The cue key at the start of a text ("Dr. Lee: yes" gives "dr lee"), if any.
    static std::optional<QString> extractLeadingSpeakerCueKey(const QString& text);
    // Labels in segment order: a run shorter than `minimumTurns` between two labels of the
    // same identified speaker takes that speaker, unless the run holds a verdict of 0.9 or
    // more. Below 2 turns, or with fewer than 3 labels, nothing changes.
    static std::vector<DiarizedSpeakerAssignment>
    smoothSpeakerLabelFlapping(std::vector<DiarizedSpeakerAssignment> labels, int minimumTurns);

private:
    Configuration configuration_;
};

} // namespace rezuror
