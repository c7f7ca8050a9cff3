/*
 * Declares the settings-backed history stores, split so that the entries and the choices about
 * them sit behind separate interfaces. Both only borrow the settings object they are constructed
 * with.
 */
#pragma once

#include "delivery/ClipboardHistorySettingsStoring.h"
#include "delivery/ClipboardHistoryStoring.h"

namespace rezuror::platform {
class UserDefaults;
}

namespace rezuror {

// The history lives in the settings document (0600) like every other setting: it holds
// dictated text and must not land in a file others can read.
class UserDefaultsClipboardHistoryStore : public ClipboardHistoryStoring {
public:
    // Holds the bytes made by encodeList; a change to that encoding must still decode what is
    // already stored, or the history loads as empty.
    static inline const QString entriesKey =
        QStringLiteral("dictation.output.clipboard.history.entries");

    explicit UserDefaultsClipboardHistoryStore(platform::UserDefaults& userDefaults);
    QList<ClipboardHistoryEntry> loadClipboardHistoryEntries() const override;
    void saveClipboardHistoryEntries(const QList<ClipboardHistoryEntry>& entries) override;

private:
    // Not owned; must outlive the store.
    platform::UserDefaults& userDefaults_;
};

// The flag and the policy are saved separately, so switching history off leaves the chosen policy
// stored.
class UserDefaultsClipboardHistorySettingsStore : public ClipboardHistorySettingsStoring {
public:
    static inline const QString enabledKey =
        QStringLiteral("dictation.output.clipboard.history.enabled");
    // Stores the policy's raw text, so renaming a raw value makes earlier choices load as
    // disabled.
    static inline const QString retentionPolicyKey =
        QStringLiteral("dictation.output.clipboard.history.retention.policy");

    explicit UserDefaultsClipboardHistorySettingsStore(platform::UserDefaults& userDefaults);
    bool loadClipboardHistoryEnabled() const override;
    void saveClipboardHistoryEnabled(bool enabled) override;
    ClipboardHistoryRetentionPolicy loadClipboardHistoryRetentionPolicy() const override;
    void saveClipboardHistoryRetentionPolicy(ClipboardHistoryRetentionPolicy policy) override;

private:
    // Not owned; must outlive the store.
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
