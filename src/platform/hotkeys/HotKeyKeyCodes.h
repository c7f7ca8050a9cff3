#pragma once

#include <QtGlobal>

#include <optional>

namespace rezuror::platform {

// Hot keys are named by the key codes of the ANSI keyboard layout that the stored shortcuts
// use (0 = A, 49 = Space, 53 = Escape, 63 = Fn). This maps such a code to the X keysym of
// the key it names; Fn and codes of keys we do not offer have no keysym.
std::optional<quint32> x11KeysymForHotKeyKeyCode(quint32 keyCode);

inline constexpr quint32 escapeHotKeyKeyCode = 53;
inline constexpr quint32 functionHotKeyKeyCode = 63;

} // namespace rezuror::platform
