/*
 * Two independent stores over the settings object: one keeps the history entries as a single
 * encoded blob, the other keeps the enabled flag and the retention policy under their own keys.
 * Loads turn missing or unreadable values into defaults, so callers get no error to handle.
 * Neither store checks the other's values, so entries are loaded and saved even while the flag is
 * false.
 */
#include "delivery/UserDefaultsClipboardHistoryStore.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

UserDefaultsClipboardHistoryStore::UserDefaultsClipboardHistoryStore(
    platform::UserDefaults& userDefaults)
    : userDefaults_(userDefaults)
{
}

QList<ClipboardHistoryEntry> UserDefaultsClipboardHistoryStore::loadClipboardHistoryEntries() const
{
    const std::optional<QByteArray> data = userDefaults_.dataValue(entriesKey);
    if (!data) {
        return {};
    }
    // Bytes that fail to decode look the same to the caller as an empty history.
    return ClipboardHistoryEntry::decodeList(*data).value_or(QList<ClipboardHistoryEntry>{});
}

void UserDefaultsClipboardHistoryStore::saveClipboardHistoryEntries(
    const QList<ClipboardHistoryEntry>& entries)
{
    // The whole list is encoded each time without merging, so callers must pass every entry they
    // want kept.
    userDefaults_.setData(entriesKey, ClipboardHistoryEntry::encodeList(entries));
}

UserDefaultsClipboardHistorySettingsStore::UserDefaultsClipboardHistorySettingsStore(
    platform::UserDefaults& userDefaults)
    : userDefaults_(userDefaults)
{
}

bool UserDefaultsClipboardHistorySettingsStore::loadClipboardHistoryEnabled() const
{
    // History is off until a value has been saved.
    return userDefaults_.boolValue(enabledKey).value_or(false);
}

void UserDefaultsClipboardHistorySettingsStore::saveClipboardHistoryEnabled(bool enabled)
{
    userDefaults_.setBool(enabledKey, enabled);
}

ClipboardHistoryRetentionPolicy
UserDefaultsClipboardHistorySettingsStore::loadClipboardHistoryRetentionPolicy() const
{
    const std::optional<QString> raw = userDefaults_.stringValue(retentionPolicyKey);
    if (!raw) {
        return ClipboardHistoryRetentionPolicy::disabled;
    }
    // An unrecognised policy counts as disabled, as a missing one does.
    return clipboardHistoryRetentionPolicyFromRawValue(*raw).value_or(
        ClipboardHistoryRetentionPolicy::disabled);
}

void UserDefaultsClipboardHistorySettingsStore::saveClipboardHistoryRetentionPolicy(
    ClipboardHistoryRetentionPolicy policy)
{
    userDefaults_.setString(retentionPolicyKey, toRawValue(policy));
}

} // namespace rezuror
