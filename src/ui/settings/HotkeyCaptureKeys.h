#pragma once

#include "app/DictationHotkeyKey.h"
#include "app/HotkeyModifiers.h"

#include <QtGlobal>

#include <optional>

// How the shortcut captures of the settings read the toolkit's key events: shared by the
// general shortcut field and the translation pane's capture button.
namespace rezuror::HotkeyCaptureKeys {

// Control, Shift, Alt and Super stand for the stored control, shift, option and command
// bits; keypad and group-switch flags mean nothing here. (The desktop has no key event for
// Fn, so no event carries the function bit.)
HotkeyModifiers modifiersOf(Qt::KeyboardModifiers flags);

// The modifier a modifier key itself stands for; none for any other key.
std::optional<quint32> modifierOfKey(int key);

// Space and the letters, by the symbol of the key, as the desktop's grab finds them.
std::optional<DictationHotkeyKey> supportedKey(int key);

} // namespace rezuror::HotkeyCaptureKeys
