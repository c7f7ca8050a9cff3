#pragma once

#include "cloud/ProviderAPIKeyStatus.h"
#include "transcription/LiveTranslationMode.h"

#include <QString>

#include <optional>

namespace rezuror {

// Translation as the settings and the recording window see it (announced by
// translationStateChanged()): the translation key's presence and status, the live-translation
// setting, the mode of the running translation capture and its live preview, and the
// sentences a refused translation start is reported with.
// The controller inherits it, and only the controller writes its values.
class TranslationState {
public:
    static inline const QString deepgramKeyRequiredForTranslationText =
        QStringLiteral("Save a Deepgram API key to use translation mode.");
    static inline const QString translationKeyRequiredText =
        QStringLiteral("Save a Google Translation API key to use translation mode.");

    // Written by the translation settings; while it is on every cloud choice is Deepgram nova-3.
    const LiveTranslationMode& liveTranslationMode() const { return liveTranslationMode_; }
    bool hasSavedTranslationAPIKey() const { return hasSavedTranslationAPIKey_; }
    // No key is saved, but a development build's fallback key is in use.
    bool isUsingDevelopmentTranslationAPIKeyFallback() const
    {
        return isUsingDevelopmentTranslationAPIKeyFallback_;
    }
    const ProviderAPIKeyStatus& translationAPIKeyStatus() const { return translationAPIKeyStatus_; }
    // The mode of the running translation capture (disabled for other captures).
    const LiveTranslationMode& activeDictationTranslationMode() const
    {
        return activeDictationTranslationMode_;
    }
    const std::optional<QString>& liveTranslationEnglishDisplayText() const
    {
        return liveTranslationEnglishDisplayText_;
    }
    bool isLiveTranslationRetranslating() const { return isLiveTranslationRetranslating_; }
    bool isLiveTranslationPreviewLoopRunning() const
    {
        return isLiveTranslationPreviewLoopRunning_;
    }

protected:
    TranslationState() = default;
    ~TranslationState() = default;

    LiveTranslationMode liveTranslationMode_;
    bool hasSavedTranslationAPIKey_ = false;
    bool isUsingDevelopmentTranslationAPIKeyFallback_ = false;
    ProviderAPIKeyStatus translationAPIKeyStatus_;
    LiveTranslationMode activeDictationTranslationMode_;
    std::optional<QString> liveTranslationEnglishDisplayText_;
    bool isLiveTranslationRetranslating_ = false;
    // The loop holds this while it runs; scheduling does nothing meanwhile.
    bool isLiveTranslationPreviewLoopRunning_ = false;
};

} // namespace rezuror
