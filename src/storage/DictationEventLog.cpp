/*
 * Keeps a capped, newest-first list of dictation outcomes in memory and hands the whole list to
 * the store after each change. Both append methods go through persist, which checks retention,
 * builds the entry and saves; edit feedback later fills in flags on an entry found by its id. load
 * should run before the first append, because a save writes only what is in memory.
 */
#include "storage/DictationEventLog.h"

#include <algorithm>
#include <cmath>

namespace rezuror {

DictationEventLog::DictationEventLog(DictationEventLogStoring& store,
                                     const DictationEventLogDateProviding& dateProvider,
                                     std::function<bool()> isRetentionEnabled)
    : store_(store), dateProvider_(dateProvider), isRetentionEnabled_(std::move(isRetentionEnabled))
{
}

void DictationEventLog::load()
{
    entries_ = store_.loadEventLogEntries();
    // The newest entries come first, so cutting the tail drops the oldest.
    if (entries_.size() > DictationEventLogStoring::maximumEntryCount) {
        entries_.resize(DictationEventLogStoring::maximumEntryCount);
    }
}

qint64 DictationEventLog::latencyMilliseconds(EventLogTime start, EventLogTime end)
{
    const std::chrono::duration<double, std::milli> elapsed = end - start;
    // A difference of 1234.5 ms gives 1235. The wall clock can be set back between the two
    // readings, and the negative result then becomes 0.
    return std::max<qint64>(0, std::llround(elapsed.count()));
}

std::optional<DictationEventLogEntry> DictationEventLog::persist(
    DictationEventStatus status, std::optional<DictationEventFailureReason> reason,
    DictationProcessingMode mode, EventLogTime startedAt, EventLogTime completedAt)
{
    // Asked at every append, so a change of the setting takes effect at once. When it is off,
    // neither the list nor the store is touched.
    if (!isRetentionEnabled_()) {
        return std::nullopt;
    }
    DictationEventLogEntry entry;
    entry.id = QUuid::createUuid();
    // The timestamp is cut to whole milliseconds, while the latency below is worked out from the
    // uncut times.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(completedAt.time_since_epoch())
            .count();
    entry.timestamp = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
    entry.status = status;
    entry.mode = mode;
    entry.latencyMilliseconds = latencyMilliseconds(startedAt, completedAt);
    entry.failureReason = reason;
    entries_.insert(entries_.begin(), entry);
    if (entries_.size() > DictationEventLogStoring::maximumEntryCount) {
        entries_.resize(DictationEventLogStoring::maximumEntryCount);
    }
    store_.saveEventLogEntries(entries_);
    return entry;
}

std::optional<DictationEventLogEntry>
DictationEventLog::appendFinishedJobEntry(DictationEventStatus status,
                                          std::optional<DictationEventFailureReason> reason,
                                          DictationProcessingMode mode, EventLogTime startedAt)
{
    return persist(status, reason, mode, startedAt, dateProvider_.now());
}

std::optional<DictationEventLogEntry>
DictationEventLog::appendImmediateDictationFailureEvent(DictationEventFailureReason reason,
                                                        DictationProcessingMode mode,
                                                        std::optional<EventLogTime> startedAt)
{
    // Read once and used for both ends, so a missing start time gives a latency of exactly 0.
    const EventLogTime now = dateProvider_.now();
    return persist(DictationEventStatus::failure, reason, mode, startedAt.value_or(now), now);
}

bool DictationEventLog::applyAutomaticEditFeedbackClassification(
    const QUuid& entryID, std::optional<bool> majorCorrectionRequired,
    std::optional<bool> usedWithoutManualEditing)
{
    const auto found =
        std::find_if(entries_.begin(), entries_.end(),
                     [&](const DictationEventLogEntry& entry) { return entry.id == entryID; });
    if (found == entries_.end()) {
        return false;
    }
    DictationEventLogEntry updated = *found;
    if (!updated.majorCorrectionRequired) {
        updated.majorCorrectionRequired = majorCorrectionRequired;
    }
    if (!updated.usedWithoutManualEditing) {
        updated.usedWithoutManualEditing = usedWithoutManualEditing;
    }
    // Nothing changed when both flags were already set or no new value was given for an absent
    // one; the save is then skipped.
    if (updated == *found) {
        return false;
    }
    *found = updated;
    store_.saveEventLogEntries(entries_);
    return true;
}

} // namespace rezuror
