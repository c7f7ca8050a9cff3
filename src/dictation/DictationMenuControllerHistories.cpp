// The records kept around a delivery: the clipboard history, the transcription history row,
// the dictation event log, and the memory peak of a transcription.
#include "dictation/DictationMemoryFootprintRuntime.h"

#include "dictation/DictationMenuController.h"

#include "app/PreferenceStoring.h"
#include "delivery/ClipboardHistory.h"
#include "delivery/TranscriptionNotificationPresenting.h"
#include "storage/DictationEventLog.h"
#include "storage/LocalStorageWriting.h"
#include "transcription/MemoryFootprintProviding.h"

#include <QThreadPool>

#include <algorithm>
#include <utility>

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
    deliveredClipboardHistoryEntryID_.reset();
    if (!history.isEnabled())
        return false;
    deliveredClipboardHistoryEntryID_ = history.appendClipboardHistoryEntryIfNeeded(
        text, lastScheduledTranscriptionMode_.value_or(processingMode_));
    return true;
}

void DictationMenuController::recordDeliveryWayInClipboardHistory(
    const std::optional<QUuid>& entry)
{
    if (!entry)
        return;
    if (const QString way = lastDeliveryWayCode(); !way.isEmpty())
        dependencies_.clipboardHistory->recordDeliveryWay(*entry, way,
                                                          lastDeliveryWayDescription());
}

void DictationHistoriesRuntime::appendTranscriptionHistoryEntryIfNeeded(
    const QString& rawTranscript, const QString& cleanedTranscript,
    const std::optional<CompletedDictationEvent>& completedEvent)
{
    if (!completedEvent || !controller_.isDebugArtifactRetentionEnabled())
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
    // The delivery is over by now: the history keeps the way the text took as the user was
    // told it.
    if (const QString way = controller_.lastDeliveryWayCode(); !way.isEmpty()) {
        record.deliveryWay = way;
        record.deliveryWayDescription = controller_.lastDeliveryWayDescription();
    }
    if (!controller_.dependencies_.localStorageStore->appendTranscriptionHistoryRecord(record))
        reportLocalDataNotSaved(DictationMenuController::historyNotSavedText);
}

void DictationMenuController::reportSettingsNotSaved()
{
    histories_.reportLocalDataNotSaved(settingsNotSavedText);
}

// A full or read-only disk fails every later write too: the user hears of it once per run,
// in the menu and with one notification, not once per dictation.
void DictationHistoriesRuntime::reportLocalDataNotSaved(const QString& text)
{
    if (reportedUnsavedLocalData_.contains(text))
        return;
    reportedUnsavedLocalData_.append(text);
    controller_.localDataSaveWarningMessage_ = reportedUnsavedLocalData_.join(QLatin1Char(' '));
    controller_.dependencies_.transcriptionFailureNotificationPresenter
        ->presentTranscriptionFailureNotification(text);
    emit controller_.statusChanged();
}

std::optional<CompletedDictationEvent>
DictationHistoriesRuntime::takeCompletedDictationEvent(const QUuid& utteranceID)
{
    const auto pending = std::find_if(
        controller_.pendingDictationEvents_.begin(), controller_.pendingDictationEvents_.end(),
        [&](const PendingDictationEvent& event) { return event.utteranceID == utteranceID; });
    if (pending == controller_.pendingDictationEvents_.end())
        return std::nullopt;
    const PendingDictationEvent event = *pending;
    controller_.pendingDictationEvents_.erase(pending);

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A clock set back between scheduling and completion gives 0, never a negative latency.
    const qint64 latency = std::max<qint64>(0, event.startedAt.msecsTo(now));
    return CompletedDictationEvent{utteranceID, event.mode,          now,
                                   latency,     event.inputDuration, event.appContext};
}

std::optional<QUuid> DictationHistoriesRuntime::persistDictationEventLogEntry(
    const CompletedDictationEvent& completedEvent, const DictationTerminalOutcome& outcome)
{
    // The log keeps nothing while retention is off; it asks the same switch itself.
    const QDateTime startedAt =
        completedEvent.completionDate.addMSecs(-completedEvent.latencyMilliseconds);
    const std::optional<DictationEventLogEntry> entry =
        controller_.dependencies_.dictationEventLog->appendFinishedJobEntry(
            outcome.status, outcome.failureReason, completedEvent.mode, eventLogTime(startedAt));
    if (!entry)
        return std::nullopt;
    emit controller_.dictationEventLogChanged();
    return entry->id;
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
    memoryFootprint_.requestMemoryFootprintRead(false, true);
}

// Reading the figure costs milliseconds (the kernel walks every mapping), so it is read on a
// thread of its own, one read at a time: requests made while a read runs are served
// together by one more read after it.
void DictationMemoryFootprintRuntime::requestMemoryFootprintRead(bool forIdleFigure,
                                                                 bool forTranscriptionPeak)
{
    if (!controller_.dependencies_.memoryFootprintProvider)
        return;
    readWantsIdle_ = readWantsIdle_ || forIdleFigure;
    if (forTranscriptionPeak) {
        readWantsPeak_ = true;
        // The peak so far of the transcription the sample belongs to, which may be over by
        // the time the figure arrives.
        if (activeTranscriptionPeakMemoryFootprintBytes_)
            readPeakBase_ =
                std::max(readPeakBase_.value_or(0), *activeTranscriptionPeakMemoryFootprintBytes_);
    }
    if (!readRunning_)
        startMemoryFootprintRead();
}

void DictationMemoryFootprintRuntime::waitForReads()
{
    if (reads_)
        reads_->waitForDone();
}

void DictationMemoryFootprintRuntime::startMemoryFootprintRead()
{
    if (!reads_) {
        reads_ = new QThreadPool(&controller_);
        reads_->setMaxThreadCount(1);
    }
    readRunning_ = true;
    const bool forIdleFigure = std::exchange(readWantsIdle_, false);
    const bool forTranscriptionPeak = std::exchange(readWantsPeak_, false);
    const std::optional<std::uint64_t> peakBase = std::exchange(readPeakBase_, {});
    const MemoryFootprintProviding* provider = controller_.dependencies_.memoryFootprintProvider;
    // The controller's destructor waits for the read, so the controller, and this part of
    // it, is alive when it posts back.
    reads_->start([this, provider, forIdleFigure, forTranscriptionPeak, peakBase] {
        const std::optional<std::uint64_t> bytes = provider->currentFootprintBytes();
        QMetaObject::invokeMethod(
            &controller_,
            [this, bytes, forIdleFigure, forTranscriptionPeak, peakBase] {
                applyMemoryFootprintRead(bytes, forIdleFigure, forTranscriptionPeak, peakBase);
            },
            Qt::QueuedConnection);
    });
}

void DictationMemoryFootprintRuntime::applyMemoryFootprintRead(
    std::optional<std::uint64_t> bytes, bool forIdleFigure, bool forTranscriptionPeak,
    std::optional<std::uint64_t> peakBase)
{
    readRunning_ = false;
    bool changed = false;
    // Without a figure the recorded peak stays as it was.
    if (forTranscriptionPeak && bytes) {
        std::uint64_t peak = std::max(*bytes, peakBase.value_or(0));
        if (activeTranscriptionPeakMemoryFootprintBytes_) {
            peak = std::max(peak, *activeTranscriptionPeakMemoryFootprintBytes_);
            activeTranscriptionPeakMemoryFootprintBytes_ = peak;
        }
        controller_.peakTranscriptionMemoryFootprintBytes_ = peak;
        changed = true;
    }
    if (forIdleFigure) {
        const std::optional<std::uint64_t> footprint =
            bytes ? std::optional(controller_.normalizedIdleMemoryFootprint(*bytes)) : std::nullopt;
        if (footprint != controller_.idleMemoryFootprintBytes_) {
            controller_.idleMemoryFootprintBytes_ = footprint;
            changed = true;
        }
    }
    if (changed)
        emit controller_.resourceUsageChanged();
    controller_.refreshResourceGuardrailWarningMessage();
    if (readWantsIdle_ || readWantsPeak_)
        startMemoryFootprintRead();
}

} // namespace rezuror
