#pragma once

#include "transcription/LiveTranslationLanguage.h"

namespace rezuror {

// Whether a transcript is translated, and from which spoken language into which.
struct LiveTranslationMode {
    bool isEnabled = false;
    LiveTranslationLanguage sourceLanguage = LiveTranslationLanguage::automatic;
    LiveTranslationLanguage targetLanguage = LiveTranslationLanguage::english;

    // The mode of plain dictation: off, from any language, into English.
    static LiveTranslationMode disabled() { return {}; }

    friend bool operator==(const LiveTranslationMode&, const LiveTranslationMode&) = default;
};

} // namespace rezuror
