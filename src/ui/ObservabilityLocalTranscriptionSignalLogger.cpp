#include "ui/ObservabilityLocalTranscriptionSignalLogger.h"

#include "storage/ObservabilitySignalLogging.h"

namespace rezuror {

ObservabilityLocalTranscriptionSignalLogger::ObservabilityLocalTranscriptionSignalLogger(
    ObservabilitySignalLogging& logger)
    : logger_(logger)
{
}

void ObservabilityLocalTranscriptionSignalLogger::logLocalTranscriptionEvent(
    const LocalTranscriptionSignal& signal)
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
