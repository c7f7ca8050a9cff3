#pragma once

#include "storage/ObservabilitySignalEventStoring.h"
#include "storage/ObservabilitySignalLogging.h"

#include <functional>
#include <optional>
#include <vector>

namespace rezuror {

// Normalises each record and stores it newest first, keeping the newest 1000. Every call
// asks `isLoggingEnabled` first (debug-artifact retention), so switching retention off
// stops logging at once. The list is read from the store once and kept here in a ring, so a
// record costs an insertion at the front (the oldest going at the back) and the store's
// append, never a read of the stored list nor a move of the others. Used on the main thread
// only: records made elsewhere are posted to it.
class PersistentObservabilitySignalLogger final : public ObservabilitySignalLogging {
public:
    static constexpr std::size_t maximumEventCount = 1000;

    using MonotonicElapsedProvider = std::function<std::chrono::nanoseconds(ContinuousInstant)>;

    // Without an elapsed provider, the steady clock measures from the given instant to now.
    PersistentObservabilitySignalLogger(ObservabilitySignalEventStoring& signalEventStore,
                                        const ObservabilitySignalDateProviding& dateProvider,
                                        std::function<bool()> isLoggingEnabled,
                                        MonotonicElapsedProvider monotonicElapsedProvider = {});

    std::vector<ObservabilitySignalEvent> loadSignalEvents() override;
    const std::deque<ObservabilitySignalEvent>& signalEvents() override { return events(); }
    void logRewriteEvent(RewriteObservabilityOperation operation,
                         RewriteObservabilityBackend backend, RewriteObservabilityStatus status,
                         qint64 latencyMilliseconds, qint64 timeoutSeconds,
                         std::optional<QString> errorCase) override;
    void logLocalTranscriptionEvent(LocalTranscriptionObservabilityBackend backend,
                                    LocalTranscriptionObservabilityStatus status,
                                    qint64 latencyMilliseconds,
                                    std::optional<qint64> conversionLatencyMilliseconds,
                                    std::optional<qint64> serverStartupLatencyMilliseconds,
                                    std::optional<qint64> modelLoadLatencyMilliseconds,
                                    std::optional<qint64> inferenceLatencyMilliseconds,
                                    std::optional<bool> didStartServer,
                                    std::optional<bool> didLoadModel,
                                    std::optional<QString> errorCase) override;
    void logSessionLifecycleEvent(SessionLifecycleObservabilityAction action,
                                  const QString& source) override;
    void logMicrophoneEvent(MicrophoneObservabilityAction action,
                            MicrophoneObservabilityStatus status, const QString& reason,
                            std::optional<QString> preferredInputID,
                            std::optional<QString> activeInputID,
                            std::optional<QString> targetInputID, std::optional<bool> isBluetooth,
                            std::optional<bool> didSwitchDefaultInputDevice,
                            std::optional<QString> warningMessage) override;
    void recordDictationStage(const QUuid& utteranceID, DictationStage stage,
                              ContinuousInstant startedAt, DictationTelemetrySource source,
                              DictationTelemetryFallback fallback, std::optional<qint64> queueCount,
                              std::optional<qint64> dropCount,
                              std::optional<DictationStageStatus> status,
                              std::optional<DictationStageReason> reason) override;
    void logShadowValidationEvent(const QUuid& utteranceID, ShadowValidationStage stage,
                                  std::optional<qint64> count) override;
    QString exportSignalEventsCSV() override;

private:
    // A fresh record of the kind, or none while logging is disabled.
    std::optional<ObservabilitySignalEvent> newEvent(ObservabilitySignalKind kind) const;
    void appendSignalEvent(const ObservabilitySignalEvent& event);
    std::deque<ObservabilitySignalEvent>& events();

    ObservabilitySignalEventStoring& signalEventStore_;
    const ObservabilitySignalDateProviding& dateProvider_;
    std::function<bool()> isLoggingEnabled_;
    MonotonicElapsedProvider monotonicElapsedProvider_;
    // Newest first, as stored; read on first use.
    std::optional<std::deque<ObservabilitySignalEvent>> events_;
};

} // namespace rezuror
