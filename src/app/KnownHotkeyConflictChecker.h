#pragma once

#include "app/HotkeyConflictChecking.h"

#include <vector>

namespace rezuror {

struct KnownHotkeyConflict {
    DictationHotkey hotkey;
    QString message;
};

// Warns about shortcuts the desktop commonly keeps for itself. A row matches only the exact
// key and modifier bits.
class KnownHotkeyConflictChecker : public HotkeyConflictChecking {
public:
    static std::vector<KnownHotkeyConflict> defaultKnownConflicts();

    KnownHotkeyConflictChecker();
    explicit KnownHotkeyConflictChecker(std::vector<KnownHotkeyConflict> knownConflicts);

    std::optional<QString> warning(const DictationHotkey& hotkey) const override;

    std::vector<KnownHotkeyConflict> knownConflicts;
};

} // namespace rezuror
