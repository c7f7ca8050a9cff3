#pragma once

#include <QtGlobal>

namespace rezuror::platform {

// The modifier masks of a hot-key registration, in the encoding the hotkey model hands over
// (the classic desktop hot-key masks, so stored shortcuts keep one meaning everywhere).
// Backends translate them into their own modifiers.
namespace HotKeyModifierMask {
inline constexpr quint32 command = 256;       // Super on X11
inline constexpr quint32 shift = 512;
inline constexpr quint32 option = 2048;       // Alt on X11
inline constexpr quint32 control = 4096;
inline constexpr quint32 function = 131072;   // Fn: no X11 equivalent
inline constexpr quint32 all = command | shift | option | control | function;
} // namespace HotKeyModifierMask

// The Fn flag inside the modifier flags reported by a flags-changed monitor.
inline constexpr quint64 functionKeyModifierFlag = 0x800000;

} // namespace rezuror::platform
