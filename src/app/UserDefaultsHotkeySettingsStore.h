#pragma once

#include "app/HotkeySettingsStoring.h"

namespace rezuror::platform {
class UserDefaults;
}

namespace rezuror {

// The dictation shortcut under "dictation.hotkey.keyCode" and "dictation.hotkey.modifiers",
// both integers. A letter or Space is never loaded without modifiers; only Fn may stand
// alone.
class UserDefaultsHotkeySettingsStore : public HotkeySettingsStoring {
public:
    static const QString keyCodeKey;
    static const QString modifiersKey;

    explicit UserDefaultsHotkeySettingsStore(platform::UserDefaults& userDefaults);

    DictationHotkey loadHotkey() const override;
    void saveHotkey(const DictationHotkey& hotkey) override;

private:
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
