/*
 * Loads and saves the translation shortcut through the stored-hotkey helpers, adding only its own
 * pair of keys. The result is optional, so callers must handle having no shortcut.
 */
#include "app/UserDefaultsTranslationHotkeySettingsStore.h"

#include "app/StoredHotkey.h"

namespace rezuror {

// These keys differ from the dictation shortcut's, so saving one shortcut leaves the other as it
// was.
const QString UserDefaultsTranslationHotkeySettingsStore::keyCodeKey =
    QStringLiteral("dictation.translation.hotkey.keyCode");
const QString UserDefaultsTranslationHotkeySettingsStore::modifiersKey =
    QStringLiteral("dictation.translation.hotkey.modifiers");

UserDefaultsTranslationHotkeySettingsStore::UserDefaultsTranslationHotkeySettingsStore(
    platform::UserDefaults& userDefaults)
    : userDefaults_(userDefaults)
{
}

std::optional<DictationHotkey>
UserDefaultsTranslationHotkeySettingsStore::loadTranslationHotkey() const
{
    return loadStoredOptionalHotkey(userDefaults_, keyCodeKey, modifiersKey);
}

void UserDefaultsTranslationHotkeySettingsStore::saveTranslationHotkey(
    const DictationHotkey& hotkey)
{
    // The key order, code then modifiers, must match the load above: both are strings, so the
    // compiler would not notice a swap.
    saveStoredHotkey(userDefaults_, keyCodeKey, modifiersKey, hotkey);
}

} // namespace rezuror
