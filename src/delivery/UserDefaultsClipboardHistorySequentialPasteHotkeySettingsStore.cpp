#include "delivery/UserDefaultsClipboardHistorySequentialPasteHotkeySettingsStore.h"

#include "app/StoredUnsignedNumber.h"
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
    const std::optional<quint32> code = storedUnsignedNumber(userDefaults_, keyCodeKey);
    if (!code) {
        return std::nullopt;
    }
    const std::optional<DictationHotkeyKey> key = dictationHotkeyKeyFromRawValue(*code);
    if (!key) {
        return std::nullopt;
    }
    const std::optional<quint32> modifiers = storedUnsignedNumber(userDefaults_, modifiersKey);
    if (!modifiers) {
        return std::nullopt;
    }
    const HotkeyModifiers masked = HotkeyModifiers(*modifiers).masked();
    if (*key != DictationHotkeyKey::function && masked.isEmpty()) {
        return std::nullopt;
    }
    return DictationHotkey{*key, masked};
}

void UserDefaultsClipboardHistorySequentialPasteHotkeySettingsStore::saveSequentialPasteHotkey(
    const DictationHotkey& hotkey)
{
    userDefaults_.setInteger(keyCodeKey, toRawValue(hotkey.key));
    userDefaults_.setInteger(modifiersKey, hotkey.modifiers.rawValue);
}

void UserDefaultsClipboardHistorySequentialPasteHotkeySettingsStore::clearSequentialPasteHotkey()
{
    userDefaults_.removeObject(keyCodeKey);
    userDefaults_.removeObject(modifiersKey);
}

} // namespace rezuror
