#pragma once

#include "transcription/LiveTranslationLanguage.h"

#include <QString>

#include <optional>

namespace rezuror {

// A segment of the live transcript as the translation preview keeps it.
struct LiveTranslationSourcePreviewSegment {
    QString id;
    QString text; // normalised
    bool operator==(const LiveTranslationSourcePreviewSegment&) const = default;
};

// One translation request of the preview: a segment's text into the target language.
struct LiveTranslationPreviewRequest {
    QString segmentID;
    int requestID = 0;
    QString sourceText;
    std::optional<QString> sourceLanguageCode;
    LiveTranslationLanguage targetLanguage = LiveTranslationLanguage::english;
};

// The languages a preview translates from and into.
struct LiveTranslationLanguagePair {
    std::optional<QString> sourceLanguageCode;
    LiveTranslationLanguage targetLanguage;
};

} // namespace rezuror
