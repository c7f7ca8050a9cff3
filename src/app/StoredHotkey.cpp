/*
 * Keeps a shortcut as two integers under keys the caller picks; loading checks the key code, then
 * the modifiers, and gives no shortcut at the first part that fails.
 */
#include "app/StoredHotkey.h"

#include "app/StoredUnsignedNumber.h"
#include "platform/defaults/UserDefaults.h"

namespace rezuror {

std::optional<DictationHotkey> loadStoredOptionalHotkey(const platform::UserDefaults& defaults,
                                                        const QString& keyCodeKey,
                                                        const QString& modifiersKey)
{
    const auto code = storedUnsignedNumber(defaults, keyCodeKey);
    const auto key = code ? dictationHotkeyKeyFromRawValue(*code) : std::nullopt;
    if (!key) {
        return std::nullopt;
    }
    const auto stored = storedUnsignedNumber(defaults, modifiersKey);
    if (!stored) {
        return std::nullopt;
    }
    // Masked before the emptiness test, so a stored value with only foreign bits counts as having
    // no modifiers.
    const HotkeyModifiers masked = HotkeyModifiers(*stored).masked();
    if (masked.isEmpty() && *key != DictationHotkeyKey::function) {
        return std::nullopt;
    }
    return DictationHotkey{*key, masked};
}

void saveStoredHotkey(platform::UserDefaults& defaults, const QString& keyCodeKey,
                      const QString& modifiersKey, const DictationHotkey& hotkey)
{
    // The modifiers are written unmasked; masking and the test for a usable pair happen on load.
    defaults.setInteger(keyCodeKey, toRawValue(hotkey.key));
    defaults.setInteger(modifiersKey, hotkey.modifiers.rawValue);
}

} // namespace rezuror
