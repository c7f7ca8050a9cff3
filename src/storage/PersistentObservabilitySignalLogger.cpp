/*
 * Turns each logging call into one event, cleans its values and puts it at the front of a bounded
 * list that is also handed to the store. A logging method first asks newEvent for a stamped event
 * and returns at once if it gets none; otherwise it fills the fields of its kind and passes the
 * event to appendSignalEvent. The list is filled from the store on first use, whether by a read or
 * an append, and later reads and the CSV export work from it.
 */
#include "storage/PersistentObservabilitySignalLogger.h"

#include "storage/ObservabilitySignalEventCSVExporter.h"

#include <algorithm>

namespace rezuror {

ObservabilitySignalLogging::~ObservabilitySignalLogging() = default;
ObservabilitySignalDateProviding::~ObservabilitySignalDateProviding() = default;

QDateTime SystemObservabilitySignalDateProvider::now() const
{
    // UTC keeps the order of timestamps independent of time zone and daylight saving changes.
    return QDateTime::currentDateTimeUtc();
}

namespace {

// Tags are trimmed; one that trims to nothing is kept as the empty string.
std::optional<QString> trimmed(const std::optional<QString>& text)
{
    if (!text) {
        return std::nullopt;
    }
    return text->trimmed();
}

// Keeps a missing measurement apart from a measured zero: no value stays no value, -5 becomes 0
// and 12 stays 12.
std::optional<qint64> atLeastZero(std::optional<qint64> value)
{
    if (!value) {
        return std::nullopt;
    }
    return std::max<qint64>(*value, 0);
}

} // namespace

// The store and the date provider are held by reference, so both must outlive the logger.
// isLoggingEnabled must hold a callable: an empty std::function throws when the first event is
// requested.
PersistentObservabilitySignalLogger::PersistentObservabilitySignalLogger(
    ObservabilitySignalEventStoring& signalEventStore,
    const ObservabilitySignalDateProviding& dateProvider, std::function<bool()> isLoggingEnabled,
    MonotonicElapsedProvider monotonicElapsedProvider)
    : signalEventStore_(signalEventStore), dateProvider_(dateProvider),
      isLoggingEnabled_(std::move(isLoggingEnabled)),
      monotonicElapsedProvider_(std::move(monotonicElapsedProvider))
{
    // Tests the member, because the parameter has already been moved from.
    if (!monotonicElapsedProvider_) {
        monotonicElapsedProvider_ = [](ContinuousInstant start) {
            return std::chrono::steady_clock::now() - start;
        };
    }
}

// Loads on the first call and returns the same deque afterwards. The reference stays usable for
// the life of the logger, but what it shows changes with each append.
std::deque<ObservabilitySignalEvent>& PersistentObservabilitySignalLogger::events()
{
    if (!events_) {
        std::vector<ObservabilitySignalEvent> stored = signalEventStore_.loadSignalEvents();
        // The stored list is newest first, so cutting its tail drops the oldest: of 1200 events
        // the first 1000 stay.
        if (stored.size() > maximumEventCount) {
            stored.resize(maximumEventCount);
        }
        // The events are moved out of the vector, which is discarded right after.
        events_.emplace(std::make_move_iterator(stored.begin()),
                        std::make_move_iterator(stored.end()));
    }
    return *events_;
}

std::vector<ObservabilitySignalEvent> PersistentObservabilitySignalLogger::loadSignalEvents()
{
    const auto& list = events();
    // A copy, so the caller can keep it while more events are logged; signalEvents() exposes the
    // live list instead.
    return std::vector<ObservabilitySignalEvent>(list.begin(), list.end());
}

std::optional<ObservabilitySignalEvent>
PersistentObservabilitySignalLogger::newEvent(ObservabilitySignalKind kind) const
{
    // Asked before an id or a time is made. While logging is off, a logging call neither loads the
    // list nor touches the store.
    if (!isLoggingEnabled_()) {
        return std::nullopt;
    }
    // Fields that belong to other kinds keep their defaults; the caller fills in only its own.
    ObservabilitySignalEvent event;
    event.id = QUuid::createUuid();
    event.timestamp = dateProvider_.now();
    event.kind = kind;
    return event;
}

void PersistentObservabilitySignalLogger::appendSignalEvent(const ObservabilitySignalEvent& event)
{
    // The list must be loaded before the store appends. A first load after the append could bring
    // back the new event and list it twice.
    std::deque<ObservabilitySignalEvent>& list = events();
    list.push_front(event);
    // A full list grows from 1000 to 1001 and loses its last, oldest event here.
    while (list.size() > maximumEventCount) {
        list.pop_back();
    }
    // The list passed along is already cut to size and has the new event at its front.
    signalEventStore_.appendSignalEvent(event, list);
}

void PersistentObservabilitySignalLogger::logRewriteEvent(RewriteObservabilityOperation operation,
                                                          RewriteObservabilityBackend backend,
                                                          RewriteObservabilityStatus status,
                                                          qint64 latencyMilliseconds,
                                                          qint64 timeoutSeconds,
                                                          std::optional<QString> errorCase)
{
    std::optional<ObservabilitySignalEvent> event = newEvent(ObservabilitySignalKind::rewrite);
    if (!event) {
        return;
    }
    event->rewriteOperation = operation;
    event->rewriteBackend = backend;
    event->rewriteStatus = status;
    event->rewriteLatencyMilliseconds = std::max<qint64>(latencyMilliseconds, 0);
    event->rewriteErrorCase = trimmed(errorCase);
    // The floor is 1 here, not 0 as for the latency: a timeout of 0 or -3 is recorded as 1 second.
    event->rewriteTimeoutSeconds = std::max<qint64>(timeoutSeconds, 1);
    appendSignalEvent(*event);
}

void PersistentObservabilitySignalLogger::logLocalTranscriptionEvent(
    LocalTranscriptionObservabilityBackend, LocalTranscriptionObservabilityStatus status,
    qint64 latencyMilliseconds, std::optional<qint64> conversionLatencyMilliseconds,
    std::optional<qint64> serverStartupLatencyMilliseconds,
    std::optional<qint64> modelLoadLatencyMilliseconds,
    std::optional<qint64> inferenceLatencyMilliseconds, std::optional<bool> didStartServer,
    std::optional<bool> didLoadModel, std::optional<QString> errorCase)
{
    std::optional<ObservabilitySignalEvent> event =
        newEvent(ObservabilitySignalKind::localTranscription);
    if (!event) {
        return;
    }
    // The local engine is whisper.cpp whatever the caller names.
    event->localTranscriptionBackend = LocalTranscriptionObservabilityBackend::whisperCpp;
    event->localTranscriptionStatus = status;
    // The total is required, while the partial latencies below are optional and stay absent when
    // the caller has none. Each is clamped on its own, and nothing checks that the parts add up to
    // the total.
    event->localTranscriptionLatencyMilliseconds = std::max<qint64>(latencyMilliseconds, 0);
    event->localTranscriptionConversionLatencyMilliseconds =
        atLeastZero(conversionLatencyMilliseconds);
    event->localTranscriptionServerStartupLatencyMilliseconds =
        atLeastZero(serverStartupLatencyMilliseconds);
    event->localTranscriptionModelLoadLatencyMilliseconds =
        atLeastZero(modelLoadLatencyMilliseconds);
    event->localTranscriptionInferenceLatencyMilliseconds =
        atLeastZero(inferenceLatencyMilliseconds);
    // Both flags are copied as they come, so an unknown answer stays distinct from false.
    event->localTranscriptionDidStartServer = didStartServer;
    event->localTranscriptionDidLoadModel = didLoadModel;
    event->localTranscriptionErrorCase = trimmed(errorCase);
    appendSignalEvent(*event);
}

void PersistentObservabilitySignalLogger::logSessionLifecycleEvent(
    SessionLifecycleObservabilityAction action, const QString& source)
{
    std::optional<ObservabilitySignalEvent> event =
        newEvent(ObservabilitySignalKind::sessionLifecycle);
    if (!event) {
        return;
    }
    event->sessionAction = action;
    // The source is required, so a blank one is stored as an empty string and not as absent.
    event->sessionSource = source.trimmed();
    appendSignalEvent(*event);
}

void PersistentObservabilitySignalLogger::logMicrophoneEvent(
    MicrophoneObservabilityAction, MicrophoneObservabilityStatus status, const QString& reason,
    std::optional<QString> preferredInputID, std::optional<QString> activeInputID,
    std::optional<QString> targetInputID, std::optional<bool> isBluetooth,
    std::optional<bool> didSwitchDefaultInputDevice, std::optional<QString> warningMessage)
{
    std::optional<ObservabilitySignalEvent> event = newEvent(ObservabilitySignalKind::microphone);
    if (!event) {
        return;
    }
    // Every microphone event is stored as a route refresh; the action argument is unnamed and has
    // no effect.
    event->microphoneAction = MicrophoneObservabilityAction::routeRefresh;
    event->microphoneStatus = status;
    event->microphoneReason = reason.trimmed();
    // The three device IDs are trimmed separately, and one that is missing stays absent without
    // affecting the others.
    event->microphonePreferredInputID = trimmed(preferredInputID);
    event->microphoneActiveInputID = trimmed(activeInputID);
    event->microphoneTargetInputID = trimmed(targetInputID);
    event->microphoneIsBluetooth = isBluetooth;
    event->microphoneDidSwitchDefaultInputDevice = didSwitchDefaultInputDevice;
    event->microphoneWarningMessage = trimmed(warningMessage);
    appendSignalEvent(*event);
}

void PersistentObservabilitySignalLogger::recordDictationStage(
    const QUuid& utteranceID, DictationStage stage, ContinuousInstant startedAt,
    DictationTelemetrySource source, DictationTelemetryFallback fallback,
    std::optional<qint64> queueCount, std::optional<qint64> dropCount,
    std::optional<DictationStageStatus> status, std::optional<DictationStageReason> reason)
{
    // The elapsed time is measured only once an event exists, so a disabled logger does not call
    // the provider. With the default provider, startedAt has to be a steady clock instant.
    std::optional<ObservabilitySignalEvent> event =
        newEvent(ObservabilitySignalKind::dictationStage);
    if (!event) {
        return;
    }
    // Whole milliseconds, cut toward zero; a start in the future counts as 0.
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(monotonicElapsedProvider_(startedAt));
    event->dictationUtteranceID = utteranceID;
    event->dictationStage = stage;
    // A measured 12.9 ms is stored as 12, and -3 ms as 0.
    event->dictationMonotonicElapsedMilliseconds = std::max<qint64>(elapsed.count(), 0);
    event->dictationSource = source;
    event->dictationFallback = fallback;
    event->dictationQueueCount = atLeastZero(queueCount);
    event->dictationDropCount = atLeastZero(dropCount);
    event->dictationStatus = status;
    event->dictationReason = reason;
    appendSignalEvent(*event);
}

void PersistentObservabilitySignalLogger::logShadowValidationEvent(const QUuid& utteranceID,
                                                                   ShadowValidationStage stage,
                                                                   std::optional<qint64> count)
{
    std::optional<ObservabilitySignalEvent> event =
        newEvent(ObservabilitySignalKind::shadowValidation);
    if (!event) {
        return;
    }
    // Uses the same field as the dictation stages, so events of one utterance can be matched
    // across both kinds.
    event->dictationUtteranceID = utteranceID;
    event->shadowValidationStage = stage;
    event->shadowValidationCount = atLeastZero(count);
    appendSignalEvent(*event);
}

QString PersistentObservabilitySignalLogger::exportSignalEventsCSV()
{
    // Reads through loadSignalEvents, so the export works while logging is off and covers at most
    // the newest 1000 events.
    return ObservabilitySignalEventCSVExporter::csv(loadSignalEvents());
}

} // namespace rezuror
