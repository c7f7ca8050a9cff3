#pragma once

#include "audio/RecordingLiveFeedbackState.h"
#include "dictation/RecordingWindowContent.h"
#include "meetings/TranscriptSegment.h"

#include <QString>

#include <optional>
#include <vector>

namespace rezuror {

// The tray menu's recording block.
struct LiveRecordingFeedbackPresentation {
    static constexpr int menuBarCount = 12;
    // "Recording 01:15".
    static QString clockText(const RecordingLiveFeedbackState& feedback);
    // The level as a whole percentage, halves away from zero: "42%".
    static QString accessibilityValue(double level);
};

// The mini capsule.
struct MiniRecordingWindowPresentation {
    enum class Look { ready, recording, pasted, transcribing };

    // A dictation's text without its surrounding blanks; none for other content or blanks.
    static std::optional<QString> livePeekText(const RecordingWindowContent& content);
    // Runs of non-blank characters.
    static int wordCount(const QString& text);
    static Look look(RecordingWindowPhase phase, const RecordingWindowContent& content);
    // "1 word", "3 words".
    static QString wordCountText(int count);
    static constexpr double recordingLevelFloor = 0.1;
};

// The compact meeting window.
struct MeetingRecordingWindowPresentation {
    static constexpr std::size_t maximumRows = 8;
    // The last eight segments, in the order given.
    static std::vector<TranscriptSegment>
    visibleSegments(const std::vector<TranscriptSegment>& all);
    // "You" for the microphone; "Spk N" for speaker_N with N ≥ 1; "Unknown speaker" for none,
    // blanks or unknown_system; otherwise the id, cut at 12 characters with "…".
    static QString speakerLabel(const TranscriptSegment& segment);
    static QString sourceBadge(TranscriptAudioSource source);
    static QString accessibilityLabel(RecordingWindowPhase phase);
};

} // namespace rezuror
