/*
 * Keeps the sequence timeout as raw text under one settings key and maps it back to an enum value
 * on load. Nothing is cached here, so each load asks the settings object again, and a caller gets
 * a usable timeout even when the stored text is absent or unknown.
 */
#include "delivery/UserDefaultsClipboardHistorySequentialPasteSettingsStore.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

// The interface's destructor is defined out of line here, so the program must not define it again.
ClipboardHistorySequentialPasteSettingsStoring::~ClipboardHistorySequentialPasteSettingsStoring() =
    default;

UserDefaultsClipboardHistorySequentialPasteSettingsStore::
    UserDefaultsClipboardHistorySequentialPasteSettingsStore(platform::UserDefaults& userDefaults)
    : userDefaults_(userDefaults)
{
}

ClipboardHistorySequenceTimeout
UserDefaultsClipboardHistorySequentialPasteSettingsStore::loadClipboardHistorySequenceTimeout()
    const
{
    const std::optional<QString> raw = userDefaults_.stringValue(timeoutKey);
    if (!raw) {
        return ClipboardHistorySequenceTimeout::minute1;
    }
    // Text that matches no known timeout gives the same one-minute default as a missing key.
    return clipboardHistorySequenceTimeoutFromRawValue(*raw).value_or(
        ClipboardHistorySequenceTimeout::minute1);
}

void UserDefaultsClipboardHistorySequentialPasteSettingsStore::saveClipboardHistorySequenceTimeout(
    ClipboardHistorySequenceTimeout timeout)
{
    userDefaults_.setString(timeoutKey, toRawValue(timeout));
}

} // namespace rezuror
