/*
 * Drops the unpinned history entries that have outlived the policy's age limit and returns the
 * others in their old order.
 */
#include "delivery/ClipboardHistoryRetention.h"

namespace rezuror {

QList<ClipboardHistoryEntry>
enforceClipboardHistoryRetention(const QList<ClipboardHistoryEntry>& entries,
                                 ClipboardHistoryRetentionPolicy policy, const QDateTime& now)
{
    const std::optional<qint64> maximumAge = maximumAgeSeconds(policy);
    if (!maximumAge) {
        return entries;
    }
    const QDateTime cutoff = now.addSecs(-*maximumAge);
    QList<ClipboardHistoryEntry> kept;
    for (const ClipboardHistoryEntry& entry : entries) {
        // With 7 days the cutoff is now minus 604,800 seconds; an entry stamped exactly then
        // stays.
        if (entry.isPinned || entry.timestamp >= cutoff) {
            kept.append(entry);
        }
    }
    return kept;
}

} // namespace rezuror
