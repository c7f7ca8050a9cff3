/*
 * Keeps one optional hotkey in the user defaults, split over a key code entry and a modifiers
 * entry. Loading and saving rely on shared helpers.
 */
#include "delivery/UserDefaultsClipboardHistorySequentialPasteHotkeySettingsStore.h"

#include "app/StoredHotkey.h"
#include "platform/defaults/UserDefaults.h"

namespace rezuror {

ClipboardHistorySequentialPasteHotkeySettingsStoring::
    ~ClipboardHistorySequentialPasteHotkeySettingsStoring() = default;

UserDefaultsClipboardHistorySequentialPasteHotkeySettingsStore::
    UserDefaultsClipboardHistorySequentialPasteHotkeySettingsStore(
        platform::UserDefaults& userDefaults)
    : userDefaults_(userDefaults)
{
}

std::optional<DictationHotkey>
UserDefaultsClipboardHistorySequentialPasteHotkeySettingsStore::loadSequentialPasteHotkey() const
{
    // Both keys are strings, so swapping them would still compile; their order must match the one
    // used when saving.
    return loadStoredOptionalHotkey(userDefaults_, keyCodeKey, modifiersKey);
}

void UserDefaultsClipboardHistorySequentialPasteHotkeySettingsStore::saveSequentialPasteHotkey(
    const DictationHotkey& hotkey)
{
    saveStoredHotkey(userDefaults_, keyCodeKey, modifiersKey, hotkey);
}

void UserDefaultsClipboardHistorySequentialPasteHotkeySettingsStore::clearSequentialPasteHotkey()
{
    // Both entries go, as removing one would leave half a hotkey stored.
    userDefaults_.removeObject(keyCodeKey);
    userDefaults_.removeObject(modifiersKey);
}

} // namespace rezuror
