#pragma once

#include "app/DictationHotkey.h"

#include <QString>

#include <optional>

namespace rezuror {

class HotkeyConflictChecking {
public:
    virtual ~HotkeyConflictChecking();
    // The warning for a shortcut known to collide with the desktop, or none.
    virtual std::optional<QString> warning(const DictationHotkey& hotkey) const = 0;
};

} // namespace rezuror
