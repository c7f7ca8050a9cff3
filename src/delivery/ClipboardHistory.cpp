/*
 * Keeps the history list in memory and in step with its store. A change is made on a copy of the
 * list, cut to the retention policy where age or pin matters, and then published and saved in one
 * step. Settings are saved apart from the entries, each as it changes.
 */
#include "delivery/ClipboardHistory.h"

#include "delivery/ClipboardHistoryRetention.h"
#include "delivery/ClipboardHistorySettingsStoring.h"
#include "delivery/ClipboardHistoryStoring.h"

namespace rezuror {

ClipboardHistory::ClipboardHistory(ClipboardHistoryStoring& store,
                                   ClipboardHistorySettingsStoring& settings, Clock wallClock,
                                   QObject* parent)
    : QObject(parent), store_(store), settings_(settings), wallClock_(std::move(wallClock))
{
}

// Listeners run before the write and already see the new list through entries().
void ClipboardHistory::publishAndSave(QList<ClipboardHistoryEntry> entries)
{
    entries_ = std::move(entries);
    emit entriesChanged();
    store_.saveClipboardHistoryEntries(entries_);
}

void ClipboardHistory::load()
{
    // Loading sets the switch without emitting enabledChanged, so whoever depends on it has to
    // read isEnabled() afterwards.
    enabled_ = settings_.loadClipboardHistoryEnabled();
    policy_ = settings_.loadClipboardHistoryRetentionPolicy();
    const QList<ClipboardHistoryEntry> stored = store_.loadClipboardHistoryEntries();
    entries_ = enforceClipboardHistoryRetention(stored, policy_, wallClock_());
    emit entriesChanged();
    if (entries_.size() != stored.size()) {
        store_.saveClipboardHistoryEntries(entries_);
    }
}

std::optional<QUuid> ClipboardHistory::appendClipboardHistoryEntryIfNeeded(
    const QString& text, DictationProcessingMode mode)
{
    if (!enabled_) {
        return std::nullopt;
    }
    // One clock reading stamps the entry and drives the retention, so the new entry is judged at
    // age zero.
    const QDateTime now = wallClock_();
    QList<ClipboardHistoryEntry> entries = entries_;
    const QUuid id = QUuid::createUuid();
    entries.prepend(ClipboardHistoryEntry{id, text, mode, now, false});
    publishAndSave(enforceClipboardHistoryRetention(entries, policy_, now));
    return id;
}

void ClipboardHistory::recordDeliveryWay(const QUuid& id, const QString& way,
                                         const QString& description)
{
    QList<ClipboardHistoryEntry> entries = entries_;
    for (ClipboardHistoryEntry& entry : entries) {
        if (entry.id == id) {
            entry.deliveryWay = way;
            entry.deliveryWayDescription = description;
            publishAndSave(std::move(entries));
            // Leaving here is required: the list being looped over has just been moved away.
            return;
        }
    }
}

void ClipboardHistory::togglePinnedClipboardHistoryEntry(const QUuid& id)
{
    QList<ClipboardHistoryEntry> entries = entries_;
    for (ClipboardHistoryEntry& entry : entries) {
        if (entry.id == id) {
            entry.isPinned = !entry.isPinned;
            publishAndSave(enforceClipboardHistoryRetention(entries, policy_, wallClock_()));
            return;
        }
    }
}

void ClipboardHistory::setRetentionPolicy(ClipboardHistoryRetentionPolicy policy)
{
    // Setting the same policy again does nothing at all, not even a fresh pruning of entries that
    // have aged since.
    if (policy == policy_) {
        return;
    }
    policy_ = policy;
    settings_.saveClipboardHistoryRetentionPolicy(policy);
    QList<ClipboardHistoryEntry> kept =
        enforceClipboardHistoryRetention(entries_, policy_, wallClock_());
    if (kept.size() != entries_.size()) {
        publishAndSave(std::move(kept));
    }
}

void ClipboardHistory::clear()
{
    // Pinned entries go too, since no retention rule is consulted.
    publishAndSave({});
}

void ClipboardHistory::setEnabled(bool enabled)
{
    if (enabled == enabled_) {
        return;
    }
    // State and setting are updated before the signal, so a listener asking isEnabled() gets the
    // new value.
    enabled_ = enabled;
    settings_.saveClipboardHistoryEnabled(enabled);
    emit enabledChanged(enabled);
}

} // namespace rezuror
