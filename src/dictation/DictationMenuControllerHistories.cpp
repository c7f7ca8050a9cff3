// The records kept around a delivery: the clipboard history, the transcription history row,
// the dictation event log, and the memory peak of a transcription.
#include "dictation/DictationMenuController.h"

#include "app/PreferenceStoring.h"
#include "delivery/ClipboardHistory.h"
#include "storage/DictationEventLog.h"
#include "storage/LocalStorageWriting.h"
#include "transcription/MemoryFootprintProviding.h"

#include <algorithm>

namespace rezuror {

namespace {

EventLogTime eventLogTime(const QDateTime& date)
{
    return EventLogTime(std::chrono::milliseconds(date.toMSecsSinceEpoch()));
}

} // namespace

bool DictationMenuController::isDebugArtifactRetentionEnabled() const
{
    return dependencies_.debugArtifactRetentionSettingsStore->loadDebugArtifactRetentionEnabled();
}

bool DictationMenuController::appendClipboardHistoryEntryIfNeeded(const QString& text)
{
    ClipboardHistory& history = *dependencies_.clipboardHistory;
    if (!history.isEnabled())
        return false;
    history.appendClipboardHistoryEntryIfNeeded(
        text, lastScheduledTranscriptionMode_.value_or(processingMode_));
    return true;
}

void DictationMenuController::appendTranscriptionHistoryEntryIfNeeded(
    const QString& rawTranscript, const QString& cleanedTranscript,
    const std::optional<CompletedDictationEvent>& completedEvent)
{
    if (!completedEvent || !isDebugArtifactRetentionEnabled())
        return;
    LocalTranscriptionHistoryRecord record;
    record.id = QUuid::createUuid();
    record.timestamp = completedEvent->completionDate;
    record.inputDuration = completedEvent->inputDuration;
    record.rawTranscript = rawTranscript;
    record.cleanedTranscript = cleanedTranscript;
    record.mode = completedEvent->mode;
    record.latencyMilliseconds = completedEvent->latencyMilliseconds;
    record.appContext = completedEvent->appContext;
    dependencies_.localStorageStore->appendTranscriptionHistoryRecord(record);
}

std::optional<CompletedDictationEvent>
DictationMenuController::takeCompletedDictationEvent(const QUuid& utteranceID)
{
    const auto pending = std::find_if(
        pendingDictationEvents_.begin(), pendingDictationEvents_.end(),
        [&](const PendingDictationEvent& event) { return event.utteranceID == utteranceID; });
    if (pending == pendingDictationEvents_.end())
        return std::nullopt;
    const PendingDictationEvent event = *pending;
    pendingDictationEvents_.erase(pending);

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A clock set back between scheduling and completion gives 0, never a negative latency.
    const qint64 latency = std::max<qint64>(0, event.startedAt.msecsTo(now));
    return CompletedDictationEvent{utteranceID, event.mode,          now,
                                   latency,     event.inputDuration, event.appContext};
}

void DictationMenuController::persistDictationEventLogEntry(
    const CompletedDictationEvent& completedEvent, const TerminalOutcome& outcome)
{
    // The log keeps nothing while retention is off; it asks the same switch itself.
    const QDateTime startedAt =
        completedEvent.completionDate.addMSecs(-completedEvent.latencyMilliseconds);
    if (dependencies_.dictationEventLog->appendFinishedJobEntry(
            outcome.status, outcome.failureReason, completedEvent.mode, eventLogTime(startedAt)))
        emit dictationEventLogChanged();
}

void DictationMenuController::appendImmediateDictationFailureEvent(
    DictationEventFailureReason reason, DictationProcessingMode mode,
    const std::optional<QDateTime>& startedAt)
{
    std::optional<EventLogTime> start;
    if (startedAt)
        start = eventLogTime(*startedAt);
    if (dependencies_.dictationEventLog->appendImmediateDictationFailureEvent(reason, mode, start))
        emit dictationEventLogChanged();
}

const std::vector<DictationEventLogEntry>& DictationMenuController::dictationEventLogEntries() const
{
    return dependencies_.dictationEventLog->entries();
}

void DictationMenuController::captureTranscriptionMemorySample()
{
    const std::optional<std::uint64_t> footprint =
        dependencies_.memoryFootprintProvider->currentFootprintBytes();
    if (!footprint)
        return; // the recorded peak stays as it was
    const std::uint64_t peak =
        activeTranscriptionPeakMemoryFootprintBytes_
            ? std::max(*footprint, *activeTranscriptionPeakMemoryFootprintBytes_)
            : *footprint;
    activeTranscriptionPeakMemoryFootprintBytes_ = peak;
    peakTranscriptionMemoryFootprintBytes_ = peak;
    emit resourceUsageChanged();
    refreshResourceGuardrailWarningMessage();
}

void DictationMenuController::setActiveTranscriptionPeakMemoryFootprintBytes(
    std::optional<std::uint64_t> bytes)
{
    activeTranscriptionPeakMemoryFootprintBytes_ = bytes;
}

} // namespace rezuror
