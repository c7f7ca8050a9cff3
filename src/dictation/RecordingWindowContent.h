#pragma once

#include "dictation/LiveTranslationWindowSegment.h"
#include "meetings/TranscriptSegment.h"

#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace rezuror {

// Which stage the floating recording window shows.
enum class RecordingWindowPhase { ready, recording, transcribing };

// What the floating recording window shows beside its phase: the live or final text of a
// dictation, the rows and running texts of a live translation, or the segments of a meeting.
struct RecordingWindowContent {
    struct Dictation {
        std::optional<QString> transcribedText;
        // Beside a final text: the way it took (inserted, pasted, left on the clipboard).
        std::optional<QString> deliveryWay;
        bool operator==(const Dictation&) const = default;
    };
    struct Translation {
        std::vector<LiveTranslationWindowSegment> segments;
        std::optional<QString> originalText;
        std::optional<QString> translatedText;
        bool operator==(const Translation&) const = default;
    };
    struct Meeting {
        std::vector<TranscriptSegment> segments;
        bool operator==(const Meeting&) const = default;
    };

    std::variant<Dictation, Translation, Meeting> value = Dictation{};

    static RecordingWindowContent dictation(std::optional<QString> transcribedText)
    {
        return {Dictation{std::move(transcribedText), std::nullopt}};
    }
    static RecordingWindowContent dictationResult(QString text, std::optional<QString> deliveryWay)
    {
        return {Dictation{std::move(text), std::move(deliveryWay)}};
    }
    static RecordingWindowContent translation(std::vector<LiveTranslationWindowSegment> segments,
                                              std::optional<QString> originalText,
                                              std::optional<QString> translatedText)
    {
        return {
            Translation{std::move(segments), std::move(originalText), std::move(translatedText)}};
    }
    static RecordingWindowContent meeting(std::vector<TranscriptSegment> segments)
    {
        return {Meeting{std::move(segments)}};
    }

    bool operator==(const RecordingWindowContent&) const = default;
};

} // namespace rezuror
