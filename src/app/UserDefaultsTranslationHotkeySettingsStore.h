#pragma once

#include "app/HotkeySettingsStoring.h"

namespace rezuror::platform {
class UserDefaults;
}

namespace rezuror {

// The optional translation shortcut under "dictation.translation.hotkey.keyCode" and
// "dictation.translation.hotkey.modifiers". Unlike the dictation shortcut nothing falls
// back: an incomplete or unusable value means there is no translation shortcut.
class UserDefaultsTranslationHotkeySettingsStore : public TranslationHotkeySettingsStoring {
public:
    static const QString keyCodeKey;
    static const QString modifiersKey;

    explicit UserDefaultsTranslationHotkeySettingsStore(platform::UserDefaults& userDefaults);

    std::optional<DictationHotkey> loadTranslationHotkey() const override;
    void saveTranslationHotkey(const DictationHotkey& hotkey) override;

private:
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
