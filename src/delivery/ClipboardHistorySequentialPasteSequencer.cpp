/*
 * Hands out the texts of one run in turn: the first press copies the history's texts, and an index
 * then steps through the copy.
 */
#include "delivery/ClipboardHistorySequentialPasteSequencer.h"

namespace rezuror {

std::optional<QString> ClipboardHistorySequentialPasteSequencer::nextText(
    const QList<ClipboardHistoryEntry>& historyEntries, const QDateTime& now, double timeoutSeconds)
{
    // Exactly the time-out still continues the run; measured in milliseconds, the resolution
    // of the dates.
    if (session_ && static_cast<double>(session_->lastSuccessfulPasteAt.msecsTo(now)) >
                        timeoutSeconds * 1000.0) {
        // With a time-out of 60, a gap of 60,000 ms continues the run and 60,001 ms ends it.
        session_.reset();
    }
    if (!session_) {
        if (historyEntries.isEmpty()) {
            return std::nullopt;
        }
        Session session;
        for (const ClipboardHistoryEntry& entry : historyEntries) {
            session.snapshotTexts.append(entry.text);
        }
        session.lastSuccessfulPasteAt = now;
        session_ = std::move(session);
    }
    if (session_->nextIndex < session_->snapshotTexts.size()) {
        const QString text = session_->snapshotTexts.at(session_->nextIndex);
        ++session_->nextIndex;
        session_->lastSuccessfulPasteAt = now;
        return text;
    }
    // The time is not renewed here, so further presses cannot put off the start of the next run.
    return std::nullopt;
}

} // namespace rezuror
