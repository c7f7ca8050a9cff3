#pragma once

#include "transcription/LiveTranslationLanguage.h"

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// Whether a transcript is translated, and from which spoken language into which.
struct LiveTranslationMode {
    bool isEnabled = false;
    LiveTranslationLanguage sourceLanguage = LiveTranslationLanguage::automatic;
    LiveTranslationLanguage targetLanguage = LiveTranslationLanguage::english;

    // The mode of plain dictation: off, from any language, into English.
    static LiveTranslationMode disabled() { return {}; }
    static LiveTranslationMode koreanToEnglish()
    {
        return {true, LiveTranslationLanguage::korean, LiveTranslationLanguage::english};
    }
    // The direction a translation started by hand runs: the saved one, switched on; a mode
    // nobody chose languages for (the plain dictation mode) starts Korean into English.
    static LiveTranslationMode startMode(const LiveTranslationMode& saved)
    {
        if (saved.isEnabled) {
            return saved;
        }
        if (saved == disabled()) {
            return koreanToEnglish();
        }
        return {true, saved.sourceLanguage, saved.targetLanguage};
    }
    // The only two modes the older single-string setting can name.
    static std::array<LiveTranslationMode, 2> allCases() { return {disabled(), koreanToEnglish()}; }

    // "disabled" for every disabled mode, whatever its languages; otherwise the two locale
    // codes joined by "-" ("ko-en").
    QString id() const
    {
        if (!isEnabled) {
            return QStringLiteral("disabled");
        }
        return localeCode(sourceLanguage) + QLatin1Char('-') + localeCode(targetLanguage);
    }
    // "translate-ko-en"; absent while disabled. Names the mode in the meeting diagnostics.
    std::optional<QString> translationDescriptor() const
    {
        if (!isEnabled) {
            return std::nullopt;
        }
        return QStringLiteral("translate-") + id();
    }

    friend bool operator==(const LiveTranslationMode&, const LiveTranslationMode&) = default;
};

} // namespace rezuror
