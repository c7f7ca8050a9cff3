#pragma once

#include "app/DictationHotkey.h"

namespace rezuror {

class HotkeySettingsStoring {
public:
    virtual ~HotkeySettingsStoring();
    // Always a usable shortcut: missing or unusable values fall back to Ctrl+Shift+Space.
    virtual DictationHotkey loadHotkey() const = 0;
    virtual void saveHotkey(const DictationHotkey& hotkey) = 0;
};

class TranslationHotkeySettingsStoring {
public:
    virtual ~TranslationHotkeySettingsStoring();
    // None unless a complete, usable shortcut is stored.
    virtual std::optional<DictationHotkey> loadTranslationHotkey() const = 0;
    virtual void saveTranslationHotkey(const DictationHotkey& hotkey) = 0;
};

} // namespace rezuror
