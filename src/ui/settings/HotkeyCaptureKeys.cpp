/*
 * Translates Qt's key codes and modifier flags into the shortcut's own types, keeping no state.
 */
#include "ui/settings/HotkeyCaptureKeys.h"

namespace rezuror::HotkeyCaptureKeys {

// Flags without a counterpart here, such as the keypad's, are dropped.
HotkeyModifiers modifiersOf(Qt::KeyboardModifiers flags)
{
    quint32 bits = 0;
    if (flags & Qt::ControlModifier)
        bits |= HotkeyModifiers::control;
    if (flags & Qt::ShiftModifier)
        bits |= HotkeyModifiers::shift;
    if (flags & Qt::AltModifier)
        bits |= HotkeyModifiers::option;
    if (flags & Qt::MetaModifier)
        bits |= HotkeyModifiers::command;
    return HotkeyModifiers(bits);
}

// An empty result marks an ordinary key, which the capture then treats as a candidate for the
// shortcut.
std::optional<quint32> modifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Control:
        return HotkeyModifiers::control;
    case Qt::Key_Shift:
        return HotkeyModifiers::shift;
    case Qt::Key_Alt:
        return HotkeyModifiers::option;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return HotkeyModifiers::command;
    default:
        return std::nullopt;
    }
}

std::optional<DictationHotkeyKey> supportedKey(int key)
{
    if (key == Qt::Key_Space)
        return DictationHotkeyKey::space;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const int letter = key - Qt::Key_A;
        // Relies on the letters standing in order from index 2: D is 3 past A and reads entry 5, Z
        // reads entry 27.
        return allDictationHotkeyKeys()[static_cast<std::size_t>(2 + letter)];
    }
    return std::nullopt;
}

} // namespace rezuror::HotkeyCaptureKeys
