/*
 * Passes local transcription signals to the observability logger on the thread that loggerThread_
 * belongs to. A call made on that thread is recorded at once; one from another thread is queued
 * there, so the caller does not wait.
 */
#include "ui/ObservabilityLocalTranscriptionSignalLogger.h"

#include "storage/ObservabilitySignalLogging.h"

#include <QThread>

namespace rezuror {

ObservabilityLocalTranscriptionSignalLogger::ObservabilityLocalTranscriptionSignalLogger(
    ObservabilitySignalLogging& logger)
    : logger_(logger)
{
}

void ObservabilityLocalTranscriptionSignalLogger::logLocalTranscriptionEvent(
    const LocalTranscriptionSignal& signal)
{
    if (QThread::currentThread() == loggerThread_.thread()) {
        record(signal);
        return;
    }
    // The signal is captured by value, since the caller's reference may be gone when the call
    // runs. Qt drops the queued call if loggerThread_ is destroyed first.
    QMetaObject::invokeMethod(
        &loggerThread_, [this, signal] { record(signal); }, Qt::QueuedConnection);
}

void ObservabilityLocalTranscriptionSignalLogger::record(const LocalTranscriptionSignal& signal)
{
    logger_.logLocalTranscriptionEvent(
        LocalTranscriptionObservabilityBackend::whisperCpp,
        signal.succeeded ? LocalTranscriptionObservabilityStatus::success
                         : LocalTranscriptionObservabilityStatus::failure,
        signal.latencyMilliseconds, signal.conversionLatencyMilliseconds,
        signal.serverStartupLatencyMilliseconds, signal.modelLoadLatencyMilliseconds,
        signal.inferenceLatencyMilliseconds, signal.didStartServer, signal.didLoadModel,
        signal.errorCase);
}

} // namespace rezuror
