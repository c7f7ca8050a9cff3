#pragma once

#include <QString>

#include <optional>

namespace rezuror {

// How far one unit of a live translation has got; the live-translation window decides how
// each looks.
enum class LiveTranslationWindowSegmentStatus {
    translating,
    translated,
    retranslating,
    failed,
    interim
};

// One unit of speech of a live translation: what was heard and, once it exists, its
// translation. `id` is the row's identity in the window's list.
struct LiveTranslationWindowSegment {
    QString id;
    QString originalText;
    std::optional<QString> translatedText;
    LiveTranslationWindowSegmentStatus status = LiveTranslationWindowSegmentStatus::translating;

    bool operator==(const LiveTranslationWindowSegment&) const = default;
};

} // namespace rezuror
