#pragma once

#include "translation/LiveTranslationSettings.h"

namespace rezuror {

// The live-translation setting. Synchronous; neither call reports an error.
class LiveTranslationSettingsStoring {
public:
    virtual ~LiveTranslationSettingsStoring() = default;
    // The stored document, normalised, or a default when nothing readable is stored.
    virtual LiveTranslationSettings loadLiveTranslationSettings() const = 0;
    virtual void saveLiveTranslationSettings(const LiveTranslationSettings& settings) = 0;
};

} // namespace rezuror
