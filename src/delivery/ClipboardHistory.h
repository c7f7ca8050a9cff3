#pragma once

#include "delivery/ClipboardHistoryEntry.h"
#include "delivery/ClipboardHistoryRetentionPolicy.h"

#include <QDateTime>
#include <QObject>

#include <functional>

namespace rezuror {

class ClipboardHistorySettingsStoring;
class ClipboardHistoryStoring;

// The published clipboard history list and the only operations that change it. Each change
// publishes the new list (`entriesChanged`) and writes the whole list back.
//
// GUI thread only.
class ClipboardHistory : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    ClipboardHistory(ClipboardHistoryStoring& store, ClipboardHistorySettingsStoring& settings,
                     Clock wallClock = &QDateTime::currentDateTimeUtc, QObject* parent = nullptr);

    const QList<ClipboardHistoryEntry>& entries() const { return entries_; }
    bool isEnabled() const { return enabled_; }
    ClipboardHistoryRetentionPolicy retentionPolicy() const { return policy_; }

    // Start-up: the stored list under the stored policy; saved back only when the policy
    // removed entries.
    void load();
    // After a delivery, while the history is on: a new entry at the front. Texts are not
    // de-duplicated.
    // Returns the new entry's id, none while the history is off.
    std::optional<QUuid> appendClipboardHistoryEntryIfNeeded(const QString& text,
                                                             DictationProcessingMode mode);
    // Once its delivery is over: the way the entry's text took. An entry no longer kept
    // (cleared, pruned) changes nothing.
    void recordDeliveryWay(const QUuid& id, const QString& way, const QString& description);
    // Flips the pin of the first entry with the id; an unpinned entry past the cutoff goes at
    // once. Unknown ids change nothing.
    void togglePinnedClipboardHistoryEntry(const QUuid& id);
    void setRetentionPolicy(ClipboardHistoryRetentionPolicy policy);
    // "Clear Clipboard Entries": the settings stay as they are.
    void clear();
    // Switching off keeps the entries; new deliveries add nothing.
    void setEnabled(bool enabled);

signals:
    void entriesChanged();
    // Switching off ends a running sequential-paste run; either way the sequential-paste
    // hotkey is registered again (or not).
    void enabledChanged(bool enabled);

private:
    void publishAndSave(QList<ClipboardHistoryEntry> entries);

    ClipboardHistoryStoring& store_;
    ClipboardHistorySettingsStoring& settings_;
    Clock wallClock_;
    QList<ClipboardHistoryEntry> entries_;
    bool enabled_ = false;
    ClipboardHistoryRetentionPolicy policy_ = ClipboardHistoryRetentionPolicy::disabled;
};

} // namespace rezuror
