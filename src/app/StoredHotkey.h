#pragma once

#include "app/DictationHotkey.h"

#include <QString>

#include <optional>

namespace rezuror::platform {
class UserDefaults;
}

namespace rezuror {

// An optional shortcut kept as two integers (key code and raw modifiers). There is a
// shortcut only when both are stored numbers, the code is a shortcut key, and the
// modifiers, masked to their five members, are not empty — unless the key is Fn, which may
// stand alone.
std::optional<DictationHotkey> loadStoredOptionalHotkey(const platform::UserDefaults& defaults,
                                                        const QString& keyCodeKey,
                                                        const QString& modifiersKey);

// Writes the key code and the raw modifiers as integers.
void saveStoredHotkey(platform::UserDefaults& defaults, const QString& keyCodeKey,
                      const QString& modifiersKey, const DictationHotkey& hotkey);

} // namespace rezuror
