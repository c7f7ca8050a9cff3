#pragma once

#include "transcription/LocalTranscriptionSignalLogging.h"

#include <QObject>

namespace rezuror {

class ObservabilitySignalLogging;

// Hands the on-device engine's signals to the observability signal logger, which keeps them
// only while signal logging is on. The engine knows nothing of the logger's storage. The
// engine reports from its worker thread while the logger belongs to the GUI thread: each
// signal is posted to the thread this adapter was made on, and one still queued when the
// adapter goes is dropped.
class ObservabilityLocalTranscriptionSignalLogger final : public LocalTranscriptionSignalLogging {
public:
    explicit ObservabilityLocalTranscriptionSignalLogger(ObservabilitySignalLogging& logger);

    void logLocalTranscriptionEvent(const LocalTranscriptionSignal& signal) override;

private:
    void record(const LocalTranscriptionSignal& signal);

    ObservabilitySignalLogging& logger_;
    QObject loggerThread_; // the posted signals' receiver, on the logger's thread
};

} // namespace rezuror
