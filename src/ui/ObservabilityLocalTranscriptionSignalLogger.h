#pragma once

#include "transcription/LocalTranscriptionSignalLogging.h"

namespace rezuror {

class ObservabilitySignalLogging;

// Hands the on-device engine's signals to the observability signal logger, which keeps them
// only while signal logging is on. The engine knows nothing of the logger's storage.
class ObservabilityLocalTranscriptionSignalLogger final : public LocalTranscriptionSignalLogging {
public:
    explicit ObservabilityLocalTranscriptionSignalLogger(ObservabilitySignalLogging& logger);

    void logLocalTranscriptionEvent(const LocalTranscriptionSignal& signal) override;

private:
    ObservabilitySignalLogging& logger_;
};

} // namespace rezuror
