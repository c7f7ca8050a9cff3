#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

namespace rezuror {

// The keys a shortcut can use. The raw value is the key code stored in the settings (the
// ANSI-layout key codes of the letters, Space and Fn); the platform hotkey layer maps it to
// the key of the X keyboard.
enum class DictationHotkeyKey : quint32 {
    function = 63,
    space = 49,
    a = 0,
    b = 11,
    c = 8,
    d = 2,
    e = 14,
    f = 3,
    g = 5,
    h = 4,
    i = 34,
    j = 38,
    k = 40,
    l = 37,
    m = 46,
    n = 45,
    o = 31,
    p = 35,
    q = 12,
    r = 15,
    s = 1,
    t = 17,
    u = 32,
    v = 9,
    w = 13,
    x = 7,
    y = 16,
    z = 6,
};

constexpr quint32 toRawValue(DictationHotkeyKey key)
{
    return static_cast<quint32>(key);
}

// Only the 28 codes above form a key; every other code (digits, arrows, Escape, F-keys)
// gives none.
std::optional<DictationHotkeyKey> dictationHotkeyKeyFromRawValue(quint32 rawValue);

// "Fn", "Space", or the upper-case letter.
QString displayName(DictationHotkeyKey key);

// Fn, Space, then A to Z.
const std::array<DictationHotkeyKey, 28>& allDictationHotkeyKeys();

} // namespace rezuror
