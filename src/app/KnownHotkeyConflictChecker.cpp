/*
 * Looks a shortcut up in a list of known collisions and gives the message of the first row equal
 * to it. The list is the built-in one unless the constructor is given another; an empty list
 * therefore warns about nothing.
 */
#include "app/KnownHotkeyConflictChecker.h"

namespace rezuror {

// The interface's header only declares this destructor; without a definition, classes derived from
// it would not link.
HotkeyConflictChecking::~HotkeyConflictChecking() = default;

std::vector<KnownHotkeyConflict> KnownHotkeyConflictChecker::defaultKnownConflicts()
{
    auto space = [](quint32 modifiers) {
        return DictationHotkey{DictationHotkeyKey::space, HotkeyModifiers(modifiers)};
    };
    return {
        {space(HotkeyModifiers::command),
         QStringLiteral("Super+Space is usually reserved for the desktop's search. Pick another "
                        "shortcut if the desktop's search should remain available.")},
        {space(HotkeyModifiers::command | HotkeyModifiers::option),
         QStringLiteral("Super+Alt+Space can conflict with the desktop's search.")},
        {space(HotkeyModifiers::control),
         QStringLiteral("Ctrl+Space is commonly used by input source switching.")},
    };
}

KnownHotkeyConflictChecker::KnownHotkeyConflictChecker()
    : knownConflicts(defaultKnownConflicts())
{
}

KnownHotkeyConflictChecker::KnownHotkeyConflictChecker(
    std::vector<KnownHotkeyConflict> knownConflicts)
    : knownConflicts(std::move(knownConflicts))
{
}

std::optional<QString> KnownHotkeyConflictChecker::warning(const DictationHotkey& hotkey) const
{
    for (const KnownHotkeyConflict& conflict : knownConflicts) {
        // Equality covers the whole raw modifier value: Super+Space has modifiers 1 and matches
        // the first built-in row, while Ctrl+Super+Space has 5 and matches none.
        if (conflict.hotkey == hotkey) {
            return conflict.message;
        }
    }
    return std::nullopt;
}

} // namespace rezuror
