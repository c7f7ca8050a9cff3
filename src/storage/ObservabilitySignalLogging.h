/*
 * Declares the interface through which services report signals, and the clock interface that
 * supplies the date. Each log method takes the values of one kind of event as typed parameters,
 * and the list or the CSV text can be read back through the same object. An optional parameter
 * without a value stands for something not recorded.
 */
#pragma once

#include "storage/ObservabilitySignalEvent.h"

#include <QString>
#include <QUuid>

#include <chrono>
#include <deque>
#include <optional>
#include <vector>

namespace rezuror {

// An instant of the monotonic clock, as the dictation controller records an utterance's
// start.
using ContinuousInstant = std::chrono::steady_clock::time_point;

// What the services that report signals hold. Calls never fail and return nothing; while
// logging is disabled they do nothing.
class ObservabilitySignalLogging {
public:
    virtual ~ObservabilitySignalLogging();

    // Returns a list of its own, which stays usable after further records, unlike the reference
    // from signalEvents.
    virtual std::vector<ObservabilitySignalEvent> loadSignalEvents() = 0;
    // The same list as the logger keeps it, without a copy; valid until the next record.
    virtual const std::deque<ObservabilitySignalEvent>& signalEvents() = 0;
    // Latency and timeout are neighbours of the same type but in different units, so swapped
    // arguments would compile unnoticed.
    virtual void logRewriteEvent(RewriteObservabilityOperation operation,
                                 RewriteObservabilityBackend backend,
                                 RewriteObservabilityStatus status, qint64 latencyMilliseconds,
                                 qint64 timeoutSeconds, std::optional<QString> errorCase) = 0;
    // The four optional latencies share a type; only their order, conversion, server startup,
    // model load and inference, tells them apart.
    virtual void logLocalTranscriptionEvent(LocalTranscriptionObservabilityBackend backend,
                                            LocalTranscriptionObservabilityStatus status,
                                            qint64 latencyMilliseconds,
                                            std::optional<qint64> conversionLatencyMilliseconds,
                                            std::optional<qint64> serverStartupLatencyMilliseconds,
                                            std::optional<qint64> modelLoadLatencyMilliseconds,
                                            std::optional<qint64> inferenceLatencyMilliseconds,
                                            std::optional<bool> didStartServer,
                                            std::optional<bool> didLoadModel,
                                            std::optional<QString> errorCase) = 0;
    virtual void logSessionLifecycleEvent(SessionLifecycleObservabilityAction action,
                                          const QString& source) = 0;
    // The order of the three ids is preferred, active, target. They have the same type, so the
    // compiler cannot catch a mix-up.
    virtual void logMicrophoneEvent(MicrophoneObservabilityAction action,
                                    MicrophoneObservabilityStatus status, const QString& reason,
                                    std::optional<QString> preferredInputID,
                                    std::optional<QString> activeInputID,
                                    std::optional<QString> targetInputID,
                                    std::optional<bool> isBluetooth,
                                    std::optional<bool> didSwitchDefaultInputDevice,
                                    std::optional<QString> warningMessage) = 0;
    // Takes the utterance's start and not a duration, so a caller passes the same instant for each
    // stage. With a steady clock, a stage reached 1500 ms after startedAt is 1500 ms away whatever
    // happens to the system time.
    virtual void recordDictationStage(const QUuid& utteranceID, DictationStage stage,
                                      ContinuousInstant startedAt, DictationTelemetrySource source,
                                      DictationTelemetryFallback fallback,
                                      std::optional<qint64> queueCount,
                                      std::optional<qint64> dropCount,
                                      std::optional<DictationStageStatus> status,
                                      std::optional<DictationStageReason> reason) = 0;
    // Carries no source, fallback or status; the stage value holds the outcome, and the count may
    // be left out.
    virtual void logShadowValidationEvent(const QUuid& utteranceID, ShadowValidationStage stage,
                                          std::optional<qint64> count) = 0;
    // The CSV text of every stored event, newest first.
    virtual QString exportSignalEventsCSV() = 0;
};

// Puts the calendar time behind an interface, so that a fixed or stepped clock can take the place
// of the system's. It is separate from ContinuousInstant, which serves for measuring spans and has
// no calendar date.
class ObservabilitySignalDateProviding {
public:
    virtual ~ObservabilitySignalDateProviding();
    virtual QDateTime now() const = 0;
};

class SystemObservabilitySignalDateProvider final : public ObservabilitySignalDateProviding {
public:
    QDateTime now() const override;
};

} // namespace rezuror
