#pragma once

#include "delivery/ClipboardHistorySequentialPasteHotkeySettingsStoring.h"

namespace rezuror::platform {
class UserDefaults;
}

namespace rezuror {

class UserDefaultsClipboardHistorySequentialPasteHotkeySettingsStore
    : public ClipboardHistorySequentialPasteHotkeySettingsStoring {
public:
    static inline const QString keyCodeKey =
        QStringLiteral("dictation.output.clipboard.history.sequence.hotkey.keyCode");
    static inline const QString modifiersKey =
        QStringLiteral("dictation.output.clipboard.history.sequence.hotkey.modifiers");

    explicit UserDefaultsClipboardHistorySequentialPasteHotkeySettingsStore(
        platform::UserDefaults& userDefaults);
    // A known key and modifier bits (only the five meaningful ones are kept). Every key but
    // Fn needs at least one modifier; Fn is returned even without any, and refused later by
    // the registration.
    std::optional<DictationHotkey> loadSequentialPasteHotkey() const override;
    void saveSequentialPasteHotkey(const DictationHotkey& hotkey) override;
    void clearSequentialPasteHotkey() override;

private:
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
