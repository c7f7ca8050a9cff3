#pragma once

#include "delivery/ClipboardHistoryEntry.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

namespace rezuror {

// Which text each press of the sequential-paste hotkey gets: the newest entry first, then
// each older one, as long as presses follow within the time-out. A run works on a copy of
// the texts taken when it starts; later changes to the history show in the next run.
class ClipboardHistorySequentialPasteSequencer {
public:
    // The text to paste now, or none (empty history, or the run is used up and its time-out
    // has not passed since the last text).
    std::optional<QString> nextText(const QList<ClipboardHistoryEntry>& historyEntries,
                                    const QDateTime& now, double timeoutSeconds);
    void reset() { session_.reset(); }
    bool hasSession() const { return session_.has_value(); }

private:
    struct Session {
        QStringList snapshotTexts;
        qsizetype nextIndex = 0;
        QDateTime lastSuccessfulPasteAt;
    };
    std::optional<Session> session_;
};

} // namespace rezuror
