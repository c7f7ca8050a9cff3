/*
 * Loads and saves the dictation shortcut as two stored numbers, a key code and a modifier mask.
 * Loading repairs each part on its own from the default shortcut, so the caller gets a usable
 * shortcut whatever is stored. Saving goes through the helper shared with the translation
 * shortcut.
 */
#include "app/UserDefaultsHotkeySettingsStore.h"

#include "app/StoredHotkey.h"
#include "app/StoredUnsignedNumber.h"
#include "platform/defaults/UserDefaults.h"

namespace rezuror {

HotkeySettingsStoring::~HotkeySettingsStoring() = default;
// The translation interface's destructor lives here too, although its store is implemented in
// another source; that store needs this one linked.
TranslationHotkeySettingsStoring::~TranslationHotkeySettingsStoring() = default;

const QString UserDefaultsHotkeySettingsStore::keyCodeKey =
    QStringLiteral("dictation.hotkey.keyCode");
const QString UserDefaultsHotkeySettingsStore::modifiersKey =
    QStringLiteral("dictation.hotkey.modifiers");

UserDefaultsHotkeySettingsStore::UserDefaultsHotkeySettingsStore(
    platform::UserDefaults& userDefaults)
    : userDefaults_(userDefaults)
{
}

DictationHotkey UserDefaultsHotkeySettingsStore::loadHotkey() const
{
    const DictationHotkey fallback = DictationHotkey::defaultDictationHotkey();
    DictationHotkey hotkey = fallback;
    // A missing code and a code that names no known key both leave the default key; the stored
    // modifiers are still considered.
    if (const auto code = storedUnsignedNumber(userDefaults_, keyCodeKey)) {
        hotkey.key = dictationHotkeyKeyFromRawValue(*code).value_or(fallback.key);
    }
    // Missing modifiers differ from a stored 0: with Fn as the key, no value gives Fn plus the
    // default modifiers, while 0 gives Fn alone.
    const auto stored = storedUnsignedNumber(userDefaults_, modifiersKey);
    if (!stored) {
        hotkey.modifiers = fallback.modifiers;
        return hotkey;
    }
    // Masking comes before the emptiness test, so a number made only of unsupported bits counts as
    // no modifiers. For a key other than Fn that brings back the default modifiers.
    const HotkeyModifiers masked = HotkeyModifiers(*stored).masked();
    if (!masked.isEmpty()) {
        hotkey.modifiers = masked;
    } else if (hotkey.key == DictationHotkeyKey::function) {
        hotkey.modifiers = HotkeyModifiers();
    } else {
        hotkey.modifiers = fallback.modifiers;
    }
    return hotkey;
}

void UserDefaultsHotkeySettingsStore::saveHotkey(const DictationHotkey& hotkey)
{
    saveStoredHotkey(userDefaults_, keyCodeKey, modifiersKey, hotkey);
}

} // namespace rezuror
