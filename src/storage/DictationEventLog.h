#pragma once

#include "storage/DictationEventLogDateProviding.h"
#include "storage/DictationEventLogStoring.h"

#include <functional>
#include <optional>
#include <vector>

namespace rezuror {

// The event log as the dictation controller holds it: the in-memory list is the authority,
// and every change is written back whole (bounded by the store's cap). Entries are made
// only while debug-artifact retention is on. Used on the main thread.
class DictationEventLog {
public:
    DictationEventLog(DictationEventLogStoring& store,
                      const DictationEventLogDateProviding& dateProvider,
                      std::function<bool()> isRetentionEnabled);

    // Reads the stored list once, at start-up.
    void load();
    // Newest first.
    const std::vector<DictationEventLogEntry>& entries() const { return entries_; }

    // After a finished job that the controller handed over at `startedAt`. Returns the entry
    // when one was recorded.
    std::optional<DictationEventLogEntry>
    appendFinishedJobEntry(DictationEventStatus status,
                           std::optional<DictationEventFailureReason> reason,
                           DictationProcessingMode mode, EventLogTime startedAt);
    // A dictation that failed before any job ran; without a start time the latency is 0.
    std::optional<DictationEventLogEntry>
    appendImmediateDictationFailureEvent(DictationEventFailureReason reason,
                                         DictationProcessingMode mode,
                                         std::optional<EventLogTime> startedAt);
    // Sets the edit-feedback flags that are still absent on the entry; a present flag never
    // changes. Writes only when the entry changed; true then.
    bool applyAutomaticEditFeedbackClassification(const QUuid& entryID,
                                                  std::optional<bool> majorCorrectionRequired,
                                                  std::optional<bool> usedWithoutManualEditing);

    // Milliseconds from `start` to `end`, halves away from zero, never negative.
    static qint64 latencyMilliseconds(EventLogTime start, EventLogTime end);

private:
    std::optional<DictationEventLogEntry> persist(DictationEventStatus status,
                                                  std::optional<DictationEventFailureReason> reason,
                                                  DictationProcessingMode mode,
                                                  EventLogTime startedAt, EventLogTime completedAt);

    DictationEventLogStoring& store_;
    const DictationEventLogDateProviding& dateProvider_;
    std::function<bool()> isRetentionEnabled_;
    std::vector<DictationEventLogEntry> entries_;
};

} // namespace rezuror
