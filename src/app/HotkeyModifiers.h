#pragma once

#include <QString>
#include <QtGlobal>

namespace rezuror {

// The modifier set of a shortcut as stored in the settings (command 1, option 2, control 4,
// shift 8, function 16). Bits of value 32 and above mean nothing; the stores mask them off
// and the display and registration forms ignore them.
struct HotkeyModifiers {
    static constexpr quint32 command = 1; // shown as "Super"
    static constexpr quint32 option = 2;  // shown as "Alt"
    static constexpr quint32 control = 4;
    static constexpr quint32 shift = 8;
    static constexpr quint32 function = 16;
    static constexpr quint32 meaningfulBits = 0x1F;

    quint32 rawValue = 0;

    constexpr HotkeyModifiers() = default;
    constexpr explicit HotkeyModifiers(quint32 raw) : rawValue(raw) {}

    constexpr bool contains(quint32 member) const { return (rawValue & member) == member; }
    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr HotkeyModifiers masked() const { return HotkeyModifiers(rawValue & meaningfulBits); }
    friend constexpr HotkeyModifiers operator|(HotkeyModifiers lhs, HotkeyModifiers rhs)
    {
        return HotkeyModifiers(lhs.rawValue | rhs.rawValue);
    }
    friend constexpr bool operator==(HotkeyModifiers, HotkeyModifiers) = default;

    // The members present, always in the order Ctrl, Shift, Alt, Super, Fn, joined by "+";
    // empty for the empty set.
    QString displayString() const;
    // The modifier mask of a hot-key registration (platform/hotkeys/HotKeyModifierMask.h).
    quint32 registrationMask() const;
};

} // namespace rezuror
