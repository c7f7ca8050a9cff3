#pragma once

#include "translation/LiveTranslationSettingsStoring.h"

#include <QString>

namespace rezuror {

namespace platform {
class UserDefaults;
}

// The document under "dictation.live.translation.settings" (a data value), with the older
// single-string setting "dictation.live.translation.mode" ("disabled" or "koreanToEnglish")
// kept in step on every save and read when the document is missing or unreadable. A load
// never writes: an unreadable document stays until the next save replaces it.
class UserDefaultsLiveTranslationSettingsStore final : public LiveTranslationSettingsStoring {
public:
    static inline const QString settingsKey = QStringLiteral("dictation.live.translation.settings");
    static inline const QString legacyModeKey = QStringLiteral("dictation.live.translation.mode");

    explicit UserDefaultsLiveTranslationSettingsStore(platform::UserDefaults& userDefaults);

    LiveTranslationSettings loadLiveTranslationSettings() const override;
    void saveLiveTranslationSettings(const LiveTranslationSettings& settings) override;

private:
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
