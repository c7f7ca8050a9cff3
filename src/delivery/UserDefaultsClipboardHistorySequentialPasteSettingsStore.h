/*
 * Declares the settings-backed store for the sequence timeout; UserDefaults is only
 * forward-declared, so includers don't pull in its header.
 */
#pragma once

#include "delivery/ClipboardHistorySequentialPasteSettingsStoring.h"

namespace rezuror::platform {
class UserDefaults;
}

namespace rezuror {

class UserDefaultsClipboardHistorySequentialPasteSettingsStore
    : public ClipboardHistorySequentialPasteSettingsStoring {
public:
    // Load and save share this key; after a rename, timeouts saved earlier are no longer found and
    // minute1 is returned.
    static inline const QString timeoutKey =
        QStringLiteral("dictation.output.clipboard.history.sequence.timeout");

    explicit UserDefaultsClipboardHistorySequentialPasteSettingsStore(
        platform::UserDefaults& userDefaults);
    ClipboardHistorySequenceTimeout loadClipboardHistorySequenceTimeout() const override;
    void saveClipboardHistorySequenceTimeout(ClipboardHistorySequenceTimeout timeout) override;

private:
    // Held by reference, not owned: it must outlive this store.
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
