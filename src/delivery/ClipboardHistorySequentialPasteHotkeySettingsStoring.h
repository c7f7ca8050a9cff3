#pragma once

#include "app/DictationHotkey.h"

#include <optional>

namespace rezuror {

class ClipboardHistorySequentialPasteHotkeySettingsStoring {
public:
    virtual ~ClipboardHistorySequentialPasteHotkeySettingsStoring();
    // No hotkey when none is stored or the stored one is not usable.
    virtual std::optional<DictationHotkey> loadSequentialPasteHotkey() const = 0;
    virtual void saveSequentialPasteHotkey(const DictationHotkey& hotkey) = 0;
    virtual void clearSequentialPasteHotkey() = 0;
};

} // namespace rezuror
