#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace rezuror {

// Which stage the floating recording window shows.
enum class RecordingWindowPhase { ready, recording, transcribing };

// What the floating recording window shows beside its phase: the live or final text of a
// dictation, the two sides of a live translation, or the segments of a meeting.
struct RecordingWindowContent {
    struct Dictation {
        std::optional<QString> transcribedText;
        bool operator==(const Dictation&) const = default;
    };
    struct Translation {
        QStringList segments;
        QString originalText;
        QString translatedText;
        bool operator==(const Translation&) const = default;
    };
    struct Meeting {
        QStringList segments;
        bool operator==(const Meeting&) const = default;
    };

    std::variant<Dictation, Translation, Meeting> value = Dictation{};

    static RecordingWindowContent dictation(std::optional<QString> transcribedText)
    {
        return {Dictation{std::move(transcribedText)}};
    }
    static RecordingWindowContent translation(QStringList segments, QString originalText,
                                              QString translatedText)
    {
        return {Translation{std::move(segments), std::move(originalText),
                            std::move(translatedText)}};
    }
    static RecordingWindowContent meeting(QStringList segments)
    {
        return {Meeting{std::move(segments)}};
    }

    bool operator==(const RecordingWindowContent&) const = default;
};

} // namespace rezuror
