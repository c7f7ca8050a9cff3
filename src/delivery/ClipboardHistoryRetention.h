#pragma once

#include "delivery/ClipboardHistoryEntry.h"
#include "delivery/ClipboardHistoryRetentionPolicy.h"

#include <QDateTime>
#include <QList>

namespace rezuror {

// The entries the policy keeps, in list order: every pinned entry and every entry stamped at
// or after now minus the policy's maximum age. There is no limit on the count.
QList<ClipboardHistoryEntry>
enforceClipboardHistoryRetention(const QList<ClipboardHistoryEntry>& entries,
                                 ClipboardHistoryRetentionPolicy policy, const QDateTime& now);

} // namespace rezuror
